import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CHECKLISTS } from '../../page/catalogue/index.js';
import { createAsset, updateRecord, migrateProject, validateImport, getPunchList, clone } from '../../page/model/index.js';
import { newProject, evidenceFile, recordOf } from './model-fixtures.mjs';

// Members added by other tools at every level of a project.
function withExtras() {
  const project = newProject({ contrato: { numero: 'C-17', anexos: ['A', 'B'] } });
  project.assets[0].garantia = { meses: 24 };
  const record = recordOf(project, (r) => r.kind === 'measurement' && r.assetId === project.assets[0].id);
  record.etiqueta = 'TAG-9';
  record.measurement.criterion = { type: 'numeric', min: 1, max: 5, reference: 'E-01', tolerancia: 'ninguna' };
  record.measurement.canal = 3;
  record.evidenceFiles = [evidenceFile(6, { hash: 'abc' })];
  project.findings = [{ id: 'f1', recordId: '', title: 'General', severity: 'minor', state: 'open', ticket: 77 }];
  project.authorization.turno = 'noche';
  project.audit = [{ id: 'a1', at: '2026-10-20T10:00:00.000Z', message: 'm', actor: 'Ana', equipo: 'PC-3' }];
  return { project, recordId: record.id };
}

function assertExtras(project, recordId) {
  assert.deepEqual(project.contrato, { numero: 'C-17', anexos: ['A', 'B'] });
  assert.deepEqual(project.assets[0].garantia, { meses: 24 });
  const record = project.records.find((r) => r.id === recordId);
  assert.equal(record.etiqueta, 'TAG-9');
  assert.equal(record.measurement.criterion.tolerancia, 'ninguna');
  assert.equal(record.measurement.canal, 3);
  assert.equal(record.evidenceFiles[0].hash, 'abc');
  assert.equal(project.findings[0].ticket, 77);
  assert.equal(project.authorization.turno, 'noche');
  assert.equal(project.audit[0].equipo, 'PC-3');
}

test('members the model does not know survive every operation unchanged', () => {
  const { project, recordId } = withExtras();
  const before = clone(project);
  assertExtras(updateRecord(project, recordId, { measurement: { value: '2' }, notes: 'Medido' }), recordId);
  assertExtras(createAsset(project, 'ess', {}, CHECKLISTS), recordId);
  assertExtras(migrateProject(project), recordId);
  const verdict = validateImport(JSON.stringify(project));
  assert.equal(verdict.valid, true, verdict.errors.join('\n'));
  assertExtras(verdict.project, recordId);
  const entry = getPunchList(project).find((e) => e.recordId === recordId);
  assert.equal(entry.etiqueta, 'TAG-9');
  assert.equal(entry.evidenceFiles[0].hash, 'abc');
  assert.deepEqual(project, before);
});
