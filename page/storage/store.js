// The browser copy of the workspace: the load at start-up (upgrading old
// projects, setting unreadable data aside), every save, the recovery download
// and the page's download helper.
import { store, desktop, desktopMode } from '../state.js';
import { createProject } from '../model/index.js';
import { CHECKLISTS } from '../catalogue/index.js';
import { queueDesktopSave } from './bridge.js';
import { checkedProjects, READINESS_REVISION } from './readiness.js';

export { upgradeReadiness, checkedProjects } from './readiness.js';

export const STORE_KEY = 'vl-commissioning-v1';
export const RECOVERY_KEY = `${STORE_KEY}.recovery`;
export const RECOVERY_FILE = 'Velmora_datos_para_recuperacion.json';

const MESSAGES = {
  incompatible: 'Formato local incompatible',
  invalidProjects: 'Hay registros locales incompatibles. Se conservaron para recuperación.',
  notWritable: 'El navegador no permitió guardar. Exporta un respaldo antes de salir.',
  full: 'No hay espacio suficiente o el guardado está deshabilitado. Exporta tu proyecto y reduce los adjuntos.',
  browserCopy: 'La copia del navegador no pudo guardarse. Se está guardando en el equipo.',
};

// The unreadable stored text could not be set aside yet: until it is, the
// storage key that still holds it is not overwritten.
let recoveryPending = false;

const messageOf = (error) => (error instanceof Error ? error.message : String(error));

function parseStored(text) {
  const parsed = JSON.parse(text);
  if (!parsed || parsed.schemaVersion !== 1 || !Array.isArray(parsed.projects)) {
    throw new Error(MESSAGES.incompatible);
  }
  return { ...parsed, projects: checkedProjects(parsed.projects, MESSAGES.invalidProjects) };
}

// The blank first project of an empty workspace.
export function defaultProject() {
  const p = createProject({
    name: 'Proyecto por configurar',
    site: '',
    responsible: '',
    client: '',
    pemMeaning: 'Puesta en marcha integrada',
    stsMeaning: 'Estación transformadora (opcional)',
  }, CHECKLISTS);
  return { ...p, readinessRevision: READINESS_REVISION, findings: [], audit: [] };
}

function addDefaultProject(storage) {
  const p = defaultProject();
  store.workspace.projects = [p];
  store.workspace.activeId = p.id;
  try {
    if (!storage) throw new Error(MESSAGES.notWritable);
    if (store.recoveryRaw) {
      recoveryPending = true;
      storage.setItem(RECOVERY_KEY, store.recoveryRaw);
      recoveryPending = false;
    }
    storage.setItem(STORE_KEY, JSON.stringify(store.workspace));
  } catch {
    store.storageError = MESSAGES.notWritable;
  }
}

// Runs once as the page starts, before the first render.
export function loadStore() {
  store.storageError = '';
  store.recoveryRaw = '';
  store.workspace = { schemaVersion: 1, projects: [], activeId: null };
  let storage = null;
  try {
    storage = window.localStorage;
    const text = storage.getItem(STORE_KEY) ?? '';
    store.recoveryRaw = text;
    if (text) {
      store.workspace = parseStored(text);
      // Persist the upgrade at once; savedAt stays as stored.
      storage.setItem(STORE_KEY, JSON.stringify(store.workspace));
    }
    store.recoveryRaw = '';
  } catch (error) {
    store.storageError = messageOf(error);
  }
  if (store.workspace.projects.length === 0) addDefaultProject(storage);
  const { projects, activeId } = store.workspace;
  if (!projects.some((p) => p.id === activeId)) store.workspace.activeId = projects[0].id;
}

// Writes workspace JSON text under the storage key; raises what storage raises.
export function writeBrowserCopy(text) {
  const storage = window.localStorage;
  if (recoveryPending) {
    storage.setItem(RECOVERY_KEY, store.recoveryRaw);
    recoveryPending = false;
  }
  storage.setItem(STORE_KEY, text);
}

// Every change of the workspace is written here. Without a usable host copy a
// refused write refuses the change; with one, the save goes on to the host.
export function saveStore(next) {
  const stamped = { ...next, savedAt: new Date().toISOString() };
  const text = JSON.stringify(stamped);
  try {
    writeBrowserCopy(text);
    if (!store.recoveryRaw) store.storageError = '';
  } catch {
    if (!desktopMode || desktop.desktopReadError) {
      store.storageError = MESSAGES.full;
      throw new Error(MESSAGES.full);
    }
    store.storageError = MESSAGES.browserCopy;
  }
  store.workspace = stamped;
  queueDesktopSave(stamped, text);
  return true;
}

// Offers content (text or a blob) as a file download.
export function triggerDownload(content, name, type = 'application/json') {
  const blob = content instanceof Blob ? content : new Blob([content], { type });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The stored text that failed to load, exactly as it was read.
export function downloadRecovery() {
  if (store.recoveryRaw) triggerDownload(store.recoveryRaw, RECOVERY_FILE, 'application/json');
}
