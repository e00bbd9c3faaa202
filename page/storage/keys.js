// The names under which the page keeps its data in the browser's storage.
export const STORE_KEY = 'vl-commissioning-v1';
export const RECOVERY_KEY = `${STORE_KEY}.recovery`;
export const HOST_BASE_KEY = `${STORE_KEY}.host-base`;
