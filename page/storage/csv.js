// The CSV table of the active project, offered as a download.
import { project, showMessage } from '../state.js';
import { triggerDownload } from './store.js';
import { filenameBase } from './backup-file.js';
import { csvText } from './csv-text.js';

export function exportCsv() {
  const p = project();
  triggerDownload(csvText(p), `${filenameBase(p)}_revisiones.csv`, 'text/csv;charset=utf-8');
  showMessage('Resumen CSV descargado.');
}
