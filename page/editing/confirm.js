// Confirmation in front of the destructive actions, and carrying them out.
import { store, ui, project, showMessage } from '../state.js';
import {
  defaultProject, saveStore, discardRecovery, readStoredWorkspace, triggerDownload,
} from '../storage/store.js';
import { workspaceText } from '../storage/workspace-text.js';
import { button } from '../views/helpers.js';
import { openModal, closeModal, ensure } from './modal.js';
import { commitProject } from './commit.js';

export const CONFIRMATIONS = {
  'delete-project': {
    title: 'Eliminar proyecto',
    body: 'Se quitarán sus revisiones, evidencias y hallazgos del dispositivo. Exporta un respaldo si necesitas conservarlos.',
  },
  'delete-asset': {
    title: 'Eliminar equipo',
    body: 'Se quitará el equipo del alcance, junto con todas sus revisiones, evidencias y hallazgos vinculados.',
  },
  'discard-recovery': {
    title: 'Descartar datos para recuperación',
    body: 'Los datos guardados que no se pudieron abrir se borrarán de este navegador y no podrán recuperarse. Descárgalos antes si podrías necesitarlos.',
  },
  'use-diverged': {
    title: 'Usar la copia del navegador',
    body: 'La copia del navegador reemplazará el archivo del equipo. Antes se descargará el archivo actual del equipo como respaldo.',
  },
};

const HOST_FILE = 'Velmora_archivo_del_equipo.json';

// Replaces whatever dialog is open, such as the equipment form the asset
// deletion was started from.
export function confirmModal(title, body, action, id) {
  openModal(title, 'Esta operación afecta los datos de este dispositivo.', `<p>${body}</p>`,
    button('Cancelar', 'dismiss') + button('Confirmar', 'confirm', '', 'danger'), '', true);
  ui.editing = { type: 'confirm', action, id };
}

// Deleting the last project leaves a blank one, so there is always a project
// to show. Not a commit: no audit entry is written anywhere.
function deleteProject(id) {
  const { workspace } = store;
  const active = project();
  let remaining = workspace.projects.filter((p) => p.id !== id);
  if (remaining.length === 0) remaining = [defaultProject()];
  const activeId = remaining.includes(active) ? active.id : remaining[0].id;
  saveStore({ ...workspace, projects: remaining, activeId });
  closeModal();
  showMessage('Proyecto eliminado.');
}

// Removes the asset, its records and the findings of those records; general
// findings and those of other assets stay.
function deleteAsset(id) {
  const p = project();
  const asset = (p.assets || []).find((a) => a.id === id);
  ensure(asset, 'El equipo ya no existe en el proyecto.');
  const records = new Set((p.records || []).filter((r) => r.assetId === id).map((r) => r.id));
  commitProject({
    ...p,
    assets: p.assets.filter((a) => a.id !== id),
    records: (p.records || []).filter((r) => !records.has(r.id)),
    findings: (p.findings || []).filter((f) => !records.has(f.recordId)),
  }, `Equipo eliminado del alcance: ${asset.name}`);
  closeModal();
  showMessage('Equipo y registros eliminados.');
}

// The browser copy replaces the host's file, which the user first gets as a
// download (the host also keeps its previous file as a backup).
function useDivergedCopy() {
  const copy = readStoredWorkspace(store.divergedCopy);
  triggerDownload(workspaceText(store.workspace), HOST_FILE);
  saveStore(copy, { replacesDiverged: true });
  closeModal();
  showMessage('Se usa la copia del navegador. El archivo anterior del equipo quedó descargado.');
}

export function performConfirmation() {
  const context = ui.editing;
  if (!context || context.type !== 'confirm') return;
  if (context.action === 'delete-project') deleteProject(context.id);
  else if (context.action === 'delete-asset') deleteAsset(context.id);
  else if (context.action === 'discard-recovery') {
    discardRecovery();
    closeModal();
  } else if (context.action === 'use-diverged') useDivergedCopy();
}
