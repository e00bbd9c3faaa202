// What the user can do with copies of the workspace that could not be saved
// where they belong: the stored text that failed to load, a browser copy that
// went its own way from the host's file, and the work of a window whose saves
// the host no longer takes.
import { store, project, showMessage } from '../state.js';
import { downloadRecovery, triggerDownload, releaseDivergedCopy } from '../storage/store.js';
import { backupFileName, backupText } from '../storage/backup-file.js';
import { localDate } from '../views/helpers.js';
import { CONFIRMATIONS, confirmModal } from './confirm.js';

const DIVERGED_FILE = 'Velmora_copia_del_navegador.json';

function confirmation(action) {
  return () => confirmModal(CONFIRMATIONS[action].title, CONFIRMATIONS[action].body, action);
}

export const actions = {
  recovery: () => downloadRecovery(),
  'recovery-discard': confirmation('discard-recovery'),
  'diverged-download': () => {
    triggerDownload(store.divergedCopy, DIVERGED_FILE);
    releaseDivergedCopy();
    showMessage('Copia del navegador descargada. El navegador guarda de nuevo los proyectos que ves.');
  },
  'diverged-use': confirmation('use-diverged'),
  // The active project as this window holds it, as a backup that can be
  // imported as a copy after reloading.
  'download-window-copy': () => {
    const p = project();
    const at = new Date().toISOString();
    triggerDownload(backupText(p, at), backupFileName(p, localDate()), 'application/json');
  },
  reload: () => window.location.reload(),
};

export const forms = {};
export const changes = {};
