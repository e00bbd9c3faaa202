// Backups of one project: the download of the active project, and the reading
// of a picked backup file into the import form.
import { project } from '../state.js';
import { commitProject } from '../editing/commit.js';
import { openImportForm } from '../editing/import-form.js';
import { toast } from '../views/shell.js';
import { localDate } from '../views/helpers.js';
import { triggerDownload } from './store.js';
import { backupFileName, backupText, readBackupFile } from './backup-file.js';

export { filenameBase } from './backup-file.js';

// Downloads the active project and records the export date in it. The stamp
// keeps a recorded closure; when it cannot be stored the file is still out.
export function exportBackup() {
  const at = new Date().toISOString();
  const copy = { ...project(), lastBackupAt: at };
  triggerDownload(backupText(copy, at), backupFileName(copy, localDate()), 'application/json');
  try {
    commitProject(copy, 'Respaldo exportado', { invalidate: false });
  } catch {
    toast('Respaldo descargado. El navegador no pudo actualizar la fecha local.');
    return;
  }
  toast('Respaldo descargado con registros y evidencias.');
}

// Checks a picked file and opens the import form; nothing is stored before
// that form is saved.
export async function readImport(file) {
  openImportForm(await readBackupFile(file));
}
