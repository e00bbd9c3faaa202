import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  updateRecord, recordIssues, fileInspection, evidenceInspection, clone, MAX_EVIDENCE_FILE_BYTES,
} from '../../page/model/index.js';
import { newProject, approval, dataUrl, evidenceFile, readyProject, recordOf, MIB } from './model-fixtures.mjs';

const coldCheck = (project) => recordOf(project, (r) => r.stage === 'cold' && r.kind === 'check' && r.critical);
const coldMeasurement = (project) => recordOf(project, (r) => r.stage === 'cold' && r.kind === 'measurement');
const APPROVAL = { status: 'pass', responsible: 'Ana Pérez', date: '2026-10-20', evidenceNote: 'Acta 12.' };

function refusal(code, message, details) {
  return (error) => {
    assert.equal(error.name, 'ModelError');
    assert.equal(error.code, code);
    assert.equal(error.message, message);
    if (details) assert.deepEqual(error.details, details);
    return true;
  };
}

test('an empty patch changes only the time stamps and ends a closure', () => {
  const project = { ...newProject(), closedAt: '2026-10-01T10:00:00.000Z', closedBy: 'Ana', contrato: 'C-17' };
  const record = coldCheck(project);
  const updated = updateRecord(project, record.id);
  const changed = updated.records.find((r) => r.id === record.id);
  assert.deepEqual({ ...changed, updatedAt: record.updatedAt }, record);
  assert.equal(updated.updatedAt, changed.updatedAt);
  assert.deepEqual({ ...updated, updatedAt: project.updatedAt, records: project.records, closedAt: project.closedAt, closedBy: project.closedBy }, project);
  assert.deepEqual([updated.closedAt, updated.closedBy], ['', '']);
  assert.equal(updated.contrato, 'C-17');
});

test('updates refuse malformed arguments and protected or mistyped members', () => {
  const project = newProject();
  const check = coldCheck(project);
  const measurement = coldMeasurement(project);
  const before = clone(project);
  const cases = [
    [null, check.id, {}, 'INVALID_UPDATE', 'La actualización no tiene una estructura válida.'],
    [{ records: 'x' }, check.id, {}, 'INVALID_UPDATE', 'La actualización no tiene una estructura válida.'],
    [project, check.id, [], 'INVALID_UPDATE', 'La actualización no tiene una estructura válida.'],
    [project, 'record-missing', {}, 'RECORD_NOT_FOUND', 'La tarea no existe.'],
    [project, undefined, {}, 'RECORD_NOT_FOUND', 'La tarea no existe.'],
    [project, check.id, { notes: 'x', title: check.title, id: 'y' }, 'PROTECTED_FIELD', 'No se puede modificar el campo protegido title.'],
    [project, check.id, JSON.parse('{"__proto__": {"status": "pass"}}'), 'PROTECTED_FIELD', 'No se puede modificar el campo protegido __proto__.'],
    [project, check.id, { measurement: { value: 1 } }, 'INVALID_MEASUREMENT', 'La tarea no admite una medición de este formato.'],
    [project, measurement.id, { measurement: 5 }, 'INVALID_MEASUREMENT', 'La tarea no admite una medición de este formato.'],
    [project, measurement.id, { measurement: { criterion: 'Según plano' } }, 'INVALID_CRITERION', 'El criterio debe ser un objeto.'],
    [project, check.id, { responsible: 7 }, 'INVALID_FIELD', 'El campo responsible debe ser texto.'],
    [project, check.id, { conditions: ['seco'] }, 'INVALID_FIELD', 'El campo conditions debe ser texto.'],
    [project, check.id, { date: '2024-02-30' }, 'INVALID_DATE', 'La fecha de la tarea no es válida.'],
  ];
  for (const [target, id, patch, code, message] of cases) assert.throws(() => updateRecord(target, id, patch), refusal(code, message));
  assert.deepEqual(project, before);
});

test('measurement patches merge into the stored measurement; a new criterion replaces the old whole', () => {
  let project = newProject();
  const { id } = coldMeasurement(project);
  project = updateRecord(project, id, { measurement: { unit: 'V', criterion: { type: 'numeric', min: 1, max: 5, reference: 'E-01' } } });
  project = updateRecord(project, id, { measurement: { value: '3' } });
  assert.deepEqual(project.records.find((r) => r.id === id).measurement,
    { value: '3', unit: 'V', criterion: { type: 'numeric', min: 1, max: 5, reference: 'E-01' } });
  project = updateRecord(project, id, { measurement: { criterion: { type: 'numeric', max: 8 } } });
  assert.deepEqual(project.records.find((r) => r.id === id).measurement.criterion, { type: 'numeric', max: 8 });
});

test('approval needs a responsible, a valid date, evidence and a measurement within limits', () => {
  const project = newProject();
  const check = coldCheck(project);
  const measurement = coldMeasurement(project);
  const cases = [
    [check, { status: 'pass', responsible: 'Ana', date: '2026-10-20' }, ['La aprobación de la tarea requiere una nota de evidencia o un archivo.']],
    [check, { status: 'pass', responsible: 'Ana', date: '2026-10-20', evidenceNote: '   ' }, ['La aprobación de la tarea requiere una nota de evidencia o un archivo.']],
    [check, { status: 'pass', responsible: ' ', date: '' }, ['La aprobación de la tarea requiere un responsable identificado.',
      'La aprobación de la tarea requiere una fecha válida.', 'La aprobación de la tarea requiere una nota de evidencia o un archivo.']],
    [check, { status: 'na', naReason: 'No corresponde' }, ['Una tarea crítica de un activo aplicable debe aprobarse; no puede declararse no aplica.']],
    [check, { status: 'na' }, ['No aplica requiere una justificación.', 'Una tarea crítica de un activo aplicable debe aprobarse; no puede declararse no aplica.']],
    [check, { status: 'done' }, ['Estado de tarea no reconocido.']],
    [measurement, { ...APPROVAL, measurement: { value: 3, unit: 'V', criterion: { type: 'numeric', min: 5 } } }, ['El valor está fuera de los límites definidos.']],
    [measurement, { ...APPROVAL }, ['Ingrese el valor medido; cero es un valor válido.']],
  ];
  for (const [record, patch, reasons] of cases) {
    assert.throws(() => updateRecord(project, record.id, patch), refusal('INVALID_RECORD', reasons[0], reasons), JSON.stringify(patch));
  }
  // Failed and pending observations carry no burden of proof.
  const failed = updateRecord(project, measurement.id, { status: 'fail', measurement: { value: 3, unit: 'V', criterion: { type: 'numeric', min: 5 } } });
  assert.equal(failed.records.find((r) => r.id === measurement.id).status, 'fail');
  assert.equal(updateRecord(project, check.id, { status: 'pending', date: '' }).records.find((r) => r.id === check.id).status, 'pending');
  const passed = updateRecord(project, check.id, { status: 'pass', responsible: 'Ana', date: '2026-10-20', evidenceFiles: [evidenceFile(10)] });
  assert.equal(passed.records.find((r) => r.id === check.id).status, 'pass');
});

test('not applicable is accepted on records of a justified exclusion and refused elsewhere', () => {
  const project = newProject({ includeSts: true });
  const sts = project.assets.find((asset) => asset.module === 'sts');
  Object.assign(sts, { applicable: false, naReason: 'Sin estación transformadora' });
  for (const record of project.records) if (record.assetId === sts.id) Object.assign(record, { status: 'na', naReason: sts.naReason });
  const critical = recordOf(project, (r) => r.assetId === sts.id && r.critical);
  assert.deepEqual(recordIssues(project, critical), []);
  assert.deepEqual(recordIssues(project, { ...critical, status: 'pending' }),
    ['Las tareas de un activo excluido deben registrar no aplica con su justificación.']);
  assert.ok(updateRecord(project, critical.id, { notes: 'Revisado' }));
  const unjustified = { ...project, assets: project.assets.map((a) => (a.id === sts.id ? { ...a, optional: false } : a)) };
  assert.deepEqual(recordIssues(unjustified, critical), [
    'Una tarea crítica de un activo aplicable debe aprobarse; no puede declararse no aplica.',
    'El activo no aplicable no tiene una exclusión opcional justificada.',
  ]);
  assert.deepEqual(recordIssues({ assets: [] }, critical), [
    'La tarea no está asociada a un activo existente.',
    'Una tarea crítica de un activo aplicable debe aprobarse; no puede declararse no aplica.',
  ]);
  const optionalCheck = recordOf(project, (r) => r.assetId !== sts.id && !r.critical);
  assert.ok(updateRecord(project, optionalCheck.id, { status: 'na', naReason: 'No instalado en esta etapa' }));
});

test('files are inspected for name, declared size, data URL form and size', () => {
  const cases = [
    [null, ['Un archivo de evidencia debe tener un nombre.'], 0],
    [{ name: ' ', dataUrl: 5 }, ['Un archivo de evidencia debe tener un nombre.'], 0],
    [{ name: 'a.txt', dataUrl: 'data:text/plain;base64,SG9sYQ==' }, [], 4],
    [{ name: 'a.txt', dataUrl: 'data:;base64,SG9sYQ==', size: 4 }, [], 4],
    [{ name: 'a.txt', dataUrl: 'data:text/plain;base64,SG9sYQ=' }, ['El contenido del archivo no es base64 válido.'], 0],
    [{ name: 'a.txt', dataUrl: 'data:text/plain;charset=utf-8;base64,SG9s' }, ['El contenido del archivo no es base64 válido.'], 0],
    [{ name: 'a.txt', dataUrl: 'data:text/plain;base64,SG9s\nYQ==' }, ['El contenido del archivo no es base64 válido.'], 0],
    [{ name: 'a.txt', dataUrl: 'DATA:text/plain;base64,SG9s' }, ['El contenido del archivo no es base64 válido.'], 0],
    [{ name: 'a.txt', dataUrl: 'data:text/plain,Hola' }, ['El contenido del archivo no es base64 válido.'], 0],
    [{ name: 'a.txt', dataUrl: 'data:image/svg+xml;base64,PHN2Zz4=' }, [], 5],
    [{ name: 'a.txt', dataUrl: { url: 'x' } }, ['El contenido del archivo debe ser una URL de datos base64.'], 0],
    [{ name: 'a.txt', dataUrl: 'data:text/plain;base64,SG9sYWE=', size: 10 }, ['El tamaño del archivo no coincide con su contenido.'], 5],
    [{ name: 'a.txt', size: 1234 }, [], 1234],
    [{ name: 'a.txt', dataUrl: '', size: 12 }, [], 12],
    [{ name: 'a.txt', size: -1 }, ['El tamaño declarado del archivo no es válido.'], 0],
    [{ name: 'a.txt', size: 1.5 }, ['El tamaño declarado del archivo no es válido.'], 0],
    [{ name: 'a.txt', size: '10' }, ['El tamaño declarado del archivo no es válido.'], 0],
    [{ name: 'a.txt', size: 2 ** 53 }, ['El tamaño declarado del archivo no es válido.'], 0],
    [{ name: 'big.jpg', size: MAX_EVIDENCE_FILE_BYTES }, [], MAX_EVIDENCE_FILE_BYTES],
    [{ name: 'big.jpg', size: MAX_EVIDENCE_FILE_BYTES + 1 }, ['Cada evidencia debe pesar como máximo 8 MiB.'], MAX_EVIDENCE_FILE_BYTES + 1],
  ];
  cases.forEach(([file, issues, bytes], row) => assert.deepEqual(fileInspection(file), { issues, bytes }, `row ${row}`));
  assert.deepEqual(fileInspection(evidenceFile(8 * MIB)), { issues: [], bytes: 8 * MIB });
  assert.deepEqual(fileInspection({ name: 'x.jpg', dataUrl: dataUrl(8 * MIB + 1) }), { issues: ['Cada evidencia debe pesar como máximo 8 MiB.'], bytes: 8 * MIB + 1 });
});

test('the project total of evidence is limited to 25 MiB across every record', () => {
  const project = newProject();
  const [first, second, third] = project.records.filter((r) => r.stage === 'cold');
  first.evidenceFiles = [evidenceFile(8 * MIB), evidenceFile(8 * MIB)];
  second.evidenceFiles = [evidenceFile(8 * MIB)];
  assert.deepEqual(evidenceInspection(project), { total: 24 * MIB, issues: [] });
  assert.throws(() => updateRecord(project, third.id, { evidenceFiles: [evidenceFile(2 * MIB)] }),
    refusal('INVALID_EVIDENCE', 'Las evidencias del proyecto superan el límite total de 25 MiB.'));
  assert.ok(updateRecord(project, third.id, { evidenceFiles: [evidenceFile(MIB)] }));
  third.evidenceFiles = 'foto.jpg';
  second.evidenceFiles.push({ name: 'b.txt', dataUrl: 'data:x', size: -3 });
  assert.deepEqual(evidenceInspection(project).issues, [
    { recordId: second.id, reason: 'El tamaño declarado del archivo no es válido.' },
    { recordId: second.id, reason: 'El contenido del archivo no es base64 válido.' },
    { recordId: third.id, reason: 'La evidencia de archivos debe ser un arreglo.' },
  ]);
  assert.throws(() => updateRecord(project, first.id, { notes: 'x' }), refusal('INVALID_EVIDENCE', 'El tamaño declarado del archivo no es válido.', [
    'El tamaño declarado del archivo no es válido.', 'El contenido del archivo no es base64 válido.', 'La evidencia de archivos debe ser un arreglo.',
  ]));
});

test('a hot approval passes only through an open gate', () => {
  const closed = newProject();
  const hot = recordOf(closed, (r) => r.stage === 'hot' && r.kind === 'check' && r.critical);
  assert.equal(updateRecord(closed, hot.id, { status: 'fail' }).records.find((r) => r.id === hot.id).status, 'fail');
  assert.throws(() => updateRecord(closed, hot.id, approval(hot)), (error) => {
    assert.equal(error.code, 'HOT_GATE_BLOCKED');
    assert.equal(error.message, `No se permite aprobar tareas en caliente: ${error.details.join(' ')}`);
    assert.match(error.details[0], /^Resuelva 68 control/);
    return true;
  });
  const ready = readyProject();
  const readyHot = recordOf(ready, (r) => r.stage === 'hot' && r.kind === 'measurement');
  const approvedHot = updateRecord(ready, readyHot.id, approval(readyHot));
  assert.equal(approvedHot.records.find((r) => r.id === readyHot.id).status, 'pass');
  // The gate runs again on every update that leaves a hot record approved.
  approvedHot.authorization.permitConfirmed = false;
  assert.throws(() => updateRecord(approvedHot, readyHot.id, { notes: 'Nota' }),
    refusal('HOT_GATE_BLOCKED', 'No se permite aprobar tareas en caliente: Confirme los permisos y autorizaciones necesarios.'));
});
