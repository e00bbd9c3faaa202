// Small builders shared by the model's unit tests.
import { CHECKLISTS } from '../../page/catalogue/index.js';
import { createProject, clone } from '../../page/model/index.js';

export const MIB = 1024 * 1024;

export function newProject(input = {}) {
  return createProject(input, CHECKLISTS);
}

// A base64 data URL whose content decodes to exactly `bytes` bytes.
export function dataUrl(bytes, mediaType = 'image/jpeg') {
  const padding = (3 - (bytes % 3)) % 3;
  const length = Math.ceil(bytes / 3) * 4;
  return `data:${mediaType};base64,${'A'.repeat(length - padding)}${'='.repeat(padding)}`;
}

export function evidenceFile(bytes, extra = {}) {
  return { id: `file-${bytes}`, name: 'foto.jpg', type: 'image/jpeg', size: bytes, dataUrl: dataUrl(bytes), ...extra };
}

// What a person writes down to approve a record: responsible, date, evidence
// and, for a measurement, a value within written limits.
export function approval(record) {
  const fields = { status: 'pass', responsible: 'Ana Pérez', date: '2026-10-20', evidenceNote: 'Registro fotográfico y acta.' };
  if (record.kind === 'measurement') {
    fields.measurement = { value: '12,5', unit: 'V', criterion: { type: 'numeric', min: 10, max: 15, reference: 'Plano E-01' } };
  }
  return fields;
}

export const COMPLETE_AUTHORIZATION = {
  operator: 'Jefe de turno', authorizedAt: '2026-10-21T08:30', permitConfirmed: true,
  procedureConfirmed: true, energyControlConfirmed: true, reference: 'Permiso 42',
};

// A copy of the project whose records of the given stages are approved in place
// (what a sequence of valid updates would leave behind).
export function approved(project, stages = ['site', 'cold']) {
  const copy = clone(project);
  for (const record of copy.records) {
    if (stages.includes(record.stage) && record.status !== 'na') Object.assign(record, approval(record));
  }
  return copy;
}

// A project whose hot-stage gate is open: preparation approved, authorisation complete.
export function readyProject(input = {}) {
  const project = approved(newProject(input));
  project.authorization = { ...COMPLETE_AUTHORIZATION };
  return project;
}

export function recordOf(project, predicate) {
  const record = project.records.find(predicate);
  if (!record) throw new Error('fixture: no record matches');
  return record;
}
