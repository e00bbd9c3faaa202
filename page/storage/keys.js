// The names under which the page keeps its data in the browser's storage.
export const STORE_KEY = 'vl-commissioning-v1';
export const RECOVERY_KEY = `${STORE_KEY}.recovery`;
// Written by earlier pages beside the copy; read once for a copy they left.
export const HOST_BASE_KEY = `${STORE_KEY}.host-base`;
// The save time of the last save the desktop host confirmed, to any window.
export const CONFIRMED_KEY = `${STORE_KEY}.host-confirmed`;
// Workspaces kept aside until the user has them: a browser copy whose work
// never reached the host's file, or the unsaved work of a window that stopped
// saving. Each under its own key, which this prefix begins.
export const KEPT_PREFIX = `${STORE_KEY}.kept.`;
