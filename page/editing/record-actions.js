// Action handlers (by data-action name) and form handlers (by data-form type).
export const actions = {};
export const forms = {};
