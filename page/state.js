// In-memory state of the page. Only the workspace is persisted (by the store);
// everything else starts again from its default on every load.
export const store = {
  workspace: null, // { schemaVersion, projects, activeId, savedAt }
  storageError: '', // current problem with browser storage, shown as a notice
  recoveryRaw: '', // stored text whose load failed, offered as a download
};

export function defaultFilter() {
  return { asset: 'all', status: 'all', search: '', category: 'all', critical: false };
}

export const ui = {
  view: 'overview',
  filter: defaultFilter(),
  editing: null, // context of the open dialog, null while none is open
  installPrompt: null,
  cacheReady: false,
};

// Served by the desktop host, the page finds its bootstrap object before any
// page code runs; the mode is fixed for the page's life.
export const desktopMode = Boolean(globalThis.VLDesktop);

// Where the host's copy of the workspace stands.
export const desktop = {
  desktopLoading: desktopMode, // the host's workspace has not been read yet
  desktopSaveStatus: 'idle', // idle, saving, saved or error
  desktopSaveError: '', // message of the last failed read or save
  desktopReadError: false, // reading the host's workspace failed; kept until reload
  closed: false, // the host was closed from this page
};

// The active project: the one whose id is the workspace's activeId, else the first.
export function project() {
  const projects = store.workspace.projects;
  return projects.find((p) => p.id === store.workspace.activeId) || projects[0];
}
