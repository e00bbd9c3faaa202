// The page's side of the desktop host: authorised requests, the restore and
// reconciliation at start-up, the ordered queue that sends every saved
// workspace to the host, and closing the host. In browser mode it does nothing.
import { store, desktop, desktopMode } from '../state.js';
import { render } from '../views/shell.js';
import { closeModal } from '../editing/modal.js';
import { checkedProjects, writeBrowserCopy } from './store.js';

const MESSAGES = {
  noAccess: 'No se pudo acceder a los datos del equipo.',
  unreachable: 'No se pudo conectar con el programa en este equipo. Verifica que siga abierto y reintenta.',
  format: 'El archivo de proyectos del equipo no tiene un formato compatible.',
  recovery: 'El archivo del equipo requiere recuperación. Conserva sus respaldos antes de reemplazarlo.',
  browserCopy: 'La copia del navegador no pudo actualizarse; tus datos se conservan en el equipo.',
  readErrorClose: 'Conserva y recupera los datos del equipo antes de cerrar. Puedes exportar una copia desde el navegador.',
  pendingClose: 'El equipo conserva un guardado pendiente. Reintenta o exporta un respaldo antes de cerrar.',
};

// The tail of the save queue and the number of saves queued so far.
let desktopSaveQueue = Promise.resolve();
let desktopGeneration = 0;

const messageOf = (error) => (error instanceof Error ? error.message : String(error));

// A request to the host with the session token, past every browser cache.
// Gives the parsed JSON answer; a refusal fails with the host's own text.
export async function desktopRequest(path, options = {}) {
  let response;
  try {
    response = await fetch(path, {
      ...options,
      headers: { 'X-VL-Token': window.VLDesktop.token, 'Content-Type': 'application/json', ...options.headers },
      cache: 'no-store',
    });
  } catch {
    // The browser's own text for a lost connection is not in the user's language.
    throw new Error(MESSAGES.unreachable);
  }
  const body = await response.text();
  if (!response.ok) throw new Error(body || MESSAGES.noAccess);
  return JSON.parse(body);
}

async function sendSave(body, generation) {
  try {
    await desktopRequest('/api/state', { method: 'POST', body });
  } catch (error) {
    desktop.desktopSaveStatus = 'error';
    desktop.desktopSaveError = messageOf(error);
    render();
    throw error;
  }
  // Only the latest save may report success: an older one says nothing about the last.
  if (generation !== desktopGeneration) return;
  desktop.desktopSaveStatus = 'saved';
  desktop.desktopSaveError = '';
  render();
}

// Queues one save of the workspace as it is now (text: its JSON when the
// caller already has it). Saves reach the host one at a time, in order; a
// failed save leaves the tail failed until another one is queued.
export function queueDesktopSave(workspace, text) {
  if (!desktopMode || desktop.desktopReadError) return;
  const body = text ?? JSON.stringify(workspace);
  desktopGeneration += 1;
  const generation = desktopGeneration;
  desktop.desktopSaveStatus = 'saving';
  desktop.desktopSaveError = '';
  desktopSaveQueue = desktopSaveQueue.catch(() => {}).then(() => sendSave(body, generation));
  // The failure is shown by the notice; only quitDesktop waits for it.
  desktopSaveQueue.catch(() => {});
}

const validTime = (value) => typeof value === 'string' && !Number.isNaN(Date.parse(value));

// The browser copy wins only when both save times are valid and it is strictly later.
function browserIsNewer(browser, host) {
  return validTime(browser.savedAt) && validTime(host.savedAt) && Date.parse(browser.savedAt) > Date.parse(host.savedAt);
}

function takeHostWorkspace(host, projects) {
  const next = { ...host, projects };
  const changed = JSON.stringify(projects) !== JSON.stringify(host.projects);
  if (changed) next.savedAt = new Date().toISOString();
  if (!projects.some((p) => p.id === next.activeId)) next.activeId = projects[0].id;
  store.workspace = next;
  const text = JSON.stringify(next);
  if (changed) queueDesktopSave(next, text);
  try {
    writeBrowserCopy(text);
    store.storageError = '';
  } catch {
    store.storageError = MESSAGES.browserCopy;
  }
  // A save queued just above reports its own result; until then it is "saving".
  if (!changed) desktop.desktopSaveStatus = 'saved';
}

async function reconcile() {
  const answer = await desktopRequest('/api/state');
  if (answer?.exists === false) {
    queueDesktopSave({ ...store.workspace, savedAt: new Date().toISOString() });
    return;
  }
  const host = answer?.state;
  if (!host || typeof host !== 'object' || host.schemaVersion !== 1
    || !Array.isArray(host.projects) || host.projects.length === 0) {
    throw new Error(MESSAGES.format);
  }
  const projects = checkedProjects(host.projects, MESSAGES.recovery);
  if (browserIsNewer(store.workspace, host)) queueDesktopSave(store.workspace);
  else takeHostWorkspace(host, projects);
}

// Reads the host's workspace once at start-up and settles which copy is shown.
export async function restoreDesktop() {
  if (!desktopMode) return;
  try {
    await reconcile();
  } catch (error) {
    desktop.desktopReadError = true;
    desktop.desktopSaveStatus = 'error';
    desktop.desktopSaveError = messageOf(error);
  }
  desktop.desktopLoading = false;
  render();
}

// Ends the host once every save has reached it; refuses while data is at risk.
export async function quitDesktop() {
  if (!desktopMode) return;
  if (desktop.desktopReadError) throw new Error(MESSAGES.readErrorClose);
  if (desktop.desktopSaveStatus === 'error') throw new Error(MESSAGES.pendingClose);
  await desktopSaveQueue;
  await desktopRequest('/api/quit', { method: 'POST' });
  closeModal();
  desktop.closed = true;
  render();
}
