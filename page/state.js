// In-memory state of the page. Only the workspace is persisted (by the store);
// everything else starts again from its default on every load.
export const store = {
  workspace: null, // { schemaVersion, projects, activeId, savedAt }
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

// The active project: the one whose id is the workspace's activeId, else the first.
export function project() {
  const projects = store.workspace.projects;
  return projects.find((p) => p.id === store.workspace.activeId) || projects[0];
}
