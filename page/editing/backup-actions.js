// Backups of one project: the download of the active project, and the reading
// of a picked backup file into the import form.
import { project, desktop, showMessage } from '../state.js';
import { localDate } from '../views/helpers.js';
import { triggerDownload } from '../storage/store.js';
import { backupFileName, backupText, readBackupFile } from '../storage/backup-file.js';
import { commitProject } from './commit.js';
import { openImportForm } from './import-form.js';

const NOT_STAMPED = 'Respaldo descargado. El navegador no pudo actualizar la fecha local.';
const NOT_STAMPED_OVERTAKEN = 'Respaldo descargado. Esta ventana dejó de guardar, así que la fecha del respaldo no quedó registrada en el equipo.';

// Downloads the active project and records the export date in it, stamped with
// the same time as the change itself, so the project counts no change after
// its backup. The stamp keeps a recorded closure; when it cannot be stored the
// file is still out, and the message says why.
export function exportBackup() {
  const at = new Date().toISOString();
  const copy = { ...project(), lastBackupAt: at };
  triggerDownload(backupText(copy, at), backupFileName(copy, localDate()), 'application/json');
  try {
    commitProject(copy, 'Respaldo exportado', { invalidate: false, at });
  } catch {
    showMessage(desktop.desktopOvertaken ? NOT_STAMPED_OVERTAKEN : NOT_STAMPED);
    return;
  }
  showMessage('Respaldo descargado con registros y evidencias.');
}

// Checks a picked file and opens the import form; nothing is stored before
// that form is saved.
export async function readImport(file) {
  openImportForm(await readBackupFile(file));
}
