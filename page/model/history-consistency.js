// Consistency of the change histories a project carries: every item's and
// evidence file's own, the member groups' and the tombstones. All are optional;
// a project stored before histories were kept has none.
import { isChangeHistory } from './change-history.js';
import { listOf } from './lookups.js';
import { hasText, isObject } from './rules.js';

const GRAVE_KINDS = new Set(['asset', 'record', 'finding', 'file']);
const badHistory = (holder) => isObject(holder) && holder.changeHistory !== undefined && !isChangeHistory(holder.changeHistory);
const nameOf = (record) => (hasText(record.title) ? record.title : hasText(record.id) ? record.id : '?');
const idOf = (item) => (hasText(item.id) ? item.id : '?');

function validGrave(grave) {
  return isObject(grave) && GRAVE_KINDS.has(grave.kind) && hasText(grave.id) && isChangeHistory(grave.changeHistory)
    && (grave.kind !== 'file' || hasText(grave.recordId))
    && (grave.sha256 === undefined || typeof grave.sha256 === 'string');
}

export function historyErrors(project) {
  const errors = [
    ...project.assets.filter(badHistory).map((asset) => `Activo ${idOf(asset)}: historial de cambios no válido.`),
    ...project.records.filter(badHistory).map((record) => `Tarea ${nameOf(record)}: historial de cambios no válido.`),
    ...project.records.filter((record) => listOf(record, 'evidenceFiles').some(badHistory))
      .map((record) => `Tarea ${nameOf(record)}: historial de cambios de una evidencia no válido.`),
    ...listOf(project, 'findings').filter(badHistory).map((finding) => `Hallazgo ${idOf(finding)}: historial de cambios no válido.`),
  ];
  const groups = project.memberHistories;
  if (groups !== undefined && !(isObject(groups) && Object.values(groups).every(isChangeHistory))) {
    errors.push('Proyecto: historial de cambios de sus datos no válido.');
  }
  if (project.historiesUpdatedAt !== undefined && typeof project.historiesUpdatedAt !== 'string') {
    errors.push('Proyecto: historiesUpdatedAt debe ser texto.');
  }
  const graves = project.deletions;
  if (graves !== undefined && !(Array.isArray(graves) && graves.every(validGrave))) {
    errors.push('Proyecto: registro de eliminaciones no válido.');
  }
  return errors;
}
