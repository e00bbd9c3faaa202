// The page's side of the desktop host: authorised requests, the restore and
// reconciliation at start-up, the ordered queue that sends every saved
// workspace to the host, and closing the host. In browser mode it does nothing.
//
// Two rules keep a save from overwriting work it has not seen. Each save names
// the host revision it was based on, and the host refuses it when its file has
// moved on (another window saved): this window then stops saving. And the
// browser copy remembers the host save it was based on (see host-base.js): a
// copy not based on the host's current file is never sent without the user
// choosing it.
import { store, desktop, desktopMode, scheduleRender } from '../state.js';
import { checkedProjects, writeBrowserCopy } from './store.js';
import { hostBase, keepHostBase } from './host-base.js';
import { postText } from './upload.js';

const MESSAGES = {
  noAccess: 'No se pudo acceder a los datos del equipo.',
  unreachable: 'No se pudo conectar con el programa en este equipo. Verifica que siga abierto y reintenta.',
  format: 'El archivo de proyectos del equipo no tiene un formato compatible.',
  recovery: 'El archivo del equipo requiere recuperación. Conserva sus respaldos antes de reemplazarlo.',
  readErrorClose: 'Conserva y recupera los datos del equipo antes de cerrar. Puedes exportar una copia desde el navegador.',
  pendingClose: 'El equipo conserva un guardado pendiente. Reintenta o exporta un respaldo antes de cerrar.',
  overtaken: 'Otra ventana guardó cambios en el equipo después de que esta los cargó. Esta ventana dejó de guardar para no sobrescribirlos: descarga tu versión como respaldo y recarga la página.',
  overtakenClose: 'Esta ventana dejó de guardar porque otra ventana cambió los datos del equipo. Descarga tu versión o recarga la página antes de cerrar.',
};

// The tail of the save queue and the number of saves queued so far.
let desktopSaveQueue = Promise.resolve();
let desktopGeneration = 0;
// The host's revision of its file as this window last knew it ('' before the first read).
let hostRevision = '';
// The save time of the host's file this window's work continues: the one it
// loaded or the last save of its own the host confirmed ('' for no file).
let continuedSave = '';

const messageOf = (error) => (error instanceof Error ? error.message : String(error));

function setDesktop(changes) {
  Object.assign(desktop, changes);
  scheduleRender();
}

const requestHeaders = (extra) => ({ 'X-VL-Token': window.VLDesktop.token, 'Content-Type': 'application/json', ...extra });

// The host's answer as the parsed JSON body; a refusal fails with the host's
// own text (and its status), a lost connection with a Spanish message.
function hostAnswer({ lost, status, revision, body }) {
  if (lost) throw new Error(MESSAGES.unreachable);
  if (revision) hostRevision = revision;
  if (status < 200 || status > 299) {
    const error = new Error(body || MESSAGES.noAccess);
    error.status = status;
    throw error;
  }
  return JSON.parse(body);
}

// A request to the host with the session token, past every browser cache. A
// lost connection, also while the answer is read, fails with a Spanish
// message, since the browser's own text is not in the user's language.
export async function desktopRequest(path, options = {}) {
  let answer;
  try {
    const url = new URL(path, window.location.href);
    const response = await fetch(url, { ...options, headers: requestHeaders(options.headers), cache: 'no-store' });
    answer = { status: response.status, revision: response.headers.get('X-VL-Revision'), body: await response.text() };
  } catch {
    answer = { lost: true };
  }
  return hostAnswer(answer);
}

async function sendSave(body, savedAt, generation) {
  try {
    const headers = requestHeaders(hostRevision ? { 'X-VL-Base-Revision': hostRevision } : {});
    hostAnswer(await postText('/api/state', headers, body));
  } catch (error) {
    if (error.status === 409) {
      setDesktop({ desktopOvertaken: true, desktopSaveStatus: 'error', desktopSaveError: MESSAGES.overtaken });
    } else {
      setDesktop({ desktopSaveStatus: 'error', desktopSaveError: messageOf(error) });
    }
    throw error;
  }
  continuedSave = savedAt;
  // A browser copy that holds this save or a later one now continues the host's file.
  if (store.browserCopyKept) keepHostBase(savedAt);
  // Only the latest save may report success: an older one says nothing about the last.
  if (generation !== desktopGeneration) return;
  setDesktop({ desktopSaveStatus: 'saved', desktopSaveError: '' });
}

// Queues one save of the workspace as it is now (text: its JSON when the
// caller already has it). Saves reach the host one at a time, in order; a
// failed save leaves the tail failed until another one is queued.
export function queueDesktopSave(workspace, text) {
  if (!desktopMode || desktop.desktopReadError || desktop.desktopOvertaken) return;
  // The browser copy just written continues what this window continues, which
  // another window's record must not claim for it.
  if (store.browserCopyKept) keepHostBase(continuedSave);
  const body = text ?? JSON.stringify(workspace);
  desktopGeneration += 1;
  const generation = desktopGeneration;
  setDesktop({ desktopSaveStatus: 'saving', desktopSaveError: '' });
  desktopSaveQueue = desktopSaveQueue.catch(() => {}).then(() => sendSave(body, workspace.savedAt, generation));
  // The failure is shown by the notice; only quitDesktop waits for it.
  desktopSaveQueue.catch(() => {});
}

// Refuses a change in a window whose saves the host no longer takes, before
// anything in memory is replaced.
export function assertDesktopSaving() {
  if (desktopMode && desktop.desktopOvertaken) throw new Error(MESSAGES.overtaken);
}

const validTime = (value) => typeof value === 'string' && !Number.isNaN(Date.parse(value));

// The browser copy is strictly newer when both save times are valid and its is later.
function browserIsNewer(browser, host) {
  return validTime(browser.savedAt) && validTime(host.savedAt) && Date.parse(browser.savedAt) > Date.parse(host.savedAt);
}

function takeHostWorkspace(host, projects) {
  continuedSave = typeof host.savedAt === 'string' ? host.savedAt : '';
  const next = { ...host, projects };
  const changed = JSON.stringify(projects) !== JSON.stringify(host.projects);
  if (changed) next.savedAt = new Date().toISOString();
  if (!projects.some((p) => p.id === next.activeId)) next.activeId = projects[0].id;
  store.workspace = next;
  const text = JSON.stringify(next);
  // A browser copy that went its own way stays as it is until the user has it.
  store.browserCopyKept = false;
  if (!store.divergedCopy) {
    try {
      writeBrowserCopy(text);
      store.browserCopyKept = true;
    } catch {
      keepHostBase('');
    }
  }
  if (changed) queueDesktopSave(next, text);
  else if (store.browserCopyKept) keepHostBase(host.savedAt);
  // A save queued just above reports its own result; until then it is "saving".
  if (!changed) desktop.desktopSaveStatus = 'saved';
}

// The browser copy is newer than the host's file. It goes to the host when it
// was based on the host's current file (or comes from a page too old to say
// what it was based on); otherwise the host's file is shown and the browser
// copy is kept aside for the user to download or to choose.
function settleNewerBrowserCopy(host, projects) {
  const base = hostBase();
  if (base === undefined || base === host.savedAt) {
    queueDesktopSave(store.workspace);
    return;
  }
  store.divergedCopy = JSON.stringify(store.workspace);
  takeHostWorkspace(host, projects);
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
  if (browserIsNewer(store.workspace, host)) settleNewerBrowserCopy(host, projects);
  else takeHostWorkspace(host, projects);
}

// Reads the host's workspace once at start-up and settles which copy is shown.
export async function restoreDesktop() {
  if (!desktopMode) return;
  try {
    await reconcile();
  } catch (error) {
    // Copies written from now on continue no host save this page has seen.
    if (hostBase() === undefined) keepHostBase('');
    desktop.desktopReadError = true;
    desktop.desktopSaveStatus = 'error';
    desktop.desktopSaveError = messageOf(error);
  }
  setDesktop({ desktopLoading: false });
}

// Ends the host once every save has reached it; refuses while data is at risk.
export async function quitDesktop() {
  if (!desktopMode) return;
  if (desktop.desktopReadError) throw new Error(MESSAGES.readErrorClose);
  if (desktop.desktopOvertaken) throw new Error(MESSAGES.overtakenClose);
  if (desktop.desktopSaveStatus === 'error') throw new Error(MESSAGES.pendingClose);
  await desktopSaveQueue;
  await desktopRequest('/api/quit', { method: 'POST' });
  setDesktop({ closed: true });
}
