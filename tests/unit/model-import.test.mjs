import { test } from 'node:test';
import assert from 'node:assert/strict';
import { validateImport, migrateProject, safeTree, clone, MAX_JSON_CHARS } from '../../page/model/index.js';
import { newProject, approved, evidenceFile, recordOf } from './model-fixtures.mjs';

const refusedWith = (input, errors) => assert.deepEqual(validateImport(input), { valid: false, errors });

test('a project made by the model passes and comes back as an equal copy', () => {
  const project = approved(newProject({ includeSts: true, contrato: { numero: 'C-17' } }));
  project.records[0].evidenceFiles = [evidenceFile(1000)];
  project.findings = [{ id: 'f1', recordId: project.records[0].id, title: 'Cable suelto', severity: 'major', state: 'closed',
    action: 'Reapriete', verification: 'Conforme', verifiedBy: 'Ana', verificationDate: '2026-10-22', dueDate: '', closedAt: '2026-10-22T10:00:00.000Z' }];
  project.audit = [{ id: 'a1', at: '2026-10-22T10:00:00.000Z', message: 'Proyecto guardado.', actor: 'Ana' }];
  const before = clone(project);
  for (const input of [project, JSON.stringify(project), JSON.stringify(project, null, 2)]) {
    const result = validateImport(input);
    assert.deepEqual(result.errors, []);
    assert.equal(result.valid, true);
    assert.deepEqual(result.project, before);
    assert.notEqual(result.project, project);
  }
  assert.deepEqual(project, before);
});

test('text input is bounded and must hold one project object', () => {
  refusedWith(' '.repeat(MAX_JSON_CHARS + 1), ['El archivo JSON supera el límite de 40 MiB.']);
  refusedWith('[]', ['El archivo debe contener un objeto de proyecto.']);
  refusedWith('{"id": "p", "name": ', ['El archivo no contiene JSON válido.']);
  for (const value of [null, 5, 'null', [], new Date(), undefined]) refusedWith(value, ['El archivo debe contener un objeto de proyecto.']);
  const huge = { ...newProject({ assets: [] }), notes: 'x'.repeat(MAX_JSON_CHARS) };
  refusedWith(huge, ['El archivo JSON supera el límite de 40 MiB.']);
});

test('the safety walk reports unsafe structures with their paths and stops the check', () => {
  const project = newProject();
  const unsafe = JSON.parse(JSON.stringify(project).replace('"assets":[{', '"assets":[{"__proto__":{"admin":true},'));
  refusedWith(unsafe, ['Campo inseguro en proyecto.assets.0.__proto__.']);
  assert.equal({}.admin, undefined);
  refusedWith({ ...project, records: [{ prototype: 1 }], constructor: 'x' }, ['Campo inseguro en proyecto.records.0.prototype.', 'Campo inseguro en proyecto.constructor.']);

  // depth 1 is the member of the project; values at depth 41 are reported one by one.
  let deep = ['a', 'b'];
  for (let depth = 40; depth > 1; depth -= 1) deep = { x: deep };
  const path = `proyecto.deep${'.x'.repeat(39)}`;
  assert.deepEqual(safeTree({ deep }), [`La estructura ${path}.0 supera la profundidad permitida.`, `La estructura ${path}.1 supera la profundidad permitida.`]);
  assert.deepEqual(safeTree({ deep: deep.x }), []);

  const cyclic = { ...project, extra: { list: [] } };
  cyclic.extra.list.push(cyclic.extra);
  const weird = { n: Number.NaN, i: -Infinity, f: () => 1, d: new Date(0), u: undefined, s: Symbol('s'), ok: [null, true, 'x', 1] };
  assert.deepEqual(safeTree(weird), ['Número no finito en proyecto.n.', 'Número no finito en proyecto.i.', 'Dato no compatible con JSON en proyecto.f.',
    'Dato no compatible con JSON en proyecto.d.', 'Dato no compatible con JSON en proyecto.u.', 'Dato no compatible con JSON en proyecto.s.']);
  refusedWith(cyclic, ['Referencia circular en proyecto.extra.list.0.']);
  // A shared (not circular) object is fine.
  const shared = { a: 1 };
  assert.deepEqual(safeTree({ x: shared, y: [shared] }), []);
});

test('the safety walk counts every value and stops at 1000000', () => {
  assert.deepEqual(safeTree({ list: new Array(999998).fill(0) }), []); // root, list and its elements
  // Past the limit nothing more is visited, but the names of the members still being listed are checked.
  assert.deepEqual(safeTree({ list: new Array(999999).fill(0), tail: { constructor: 1 }, prototype: 2 }),
    ['El archivo contiene demasiados campos.', 'Campo inseguro en proyecto.prototype.']);
});

test('shape and size are checked before consistency, each stage stopping the check', () => {
  const project = newProject();
  const { schemaVersion, ...unversioned } = project;
  assert.equal(schemaVersion, 1);
  refusedWith(unversioned, ['La versión del proyecto no es compatible.']);
  assert.equal(migrateProject(unversioned).schemaVersion, 1);
  assert.equal(validateImport({ ...project, schemaVersion: 0 }).project.schemaVersion, 1);
  refusedWith({ schemaVersion: 2, id: ' ', name: 7, assets: {}, records: null }, ['La versión del proyecto no es compatible.',
    'Falta el identificador del proyecto.', 'Falta el nombre del proyecto.', 'Falta el arreglo de activos.', 'Falta el arreglo de tareas.']);
  const tooManyAssets = { ...project, assets: Array.from({ length: 2001 }, (_, i) => ({ id: `a${i}`, module: 'pv', name: 'x' })) };
  refusedWith(tooManyAssets, ['El proyecto supera el máximo de activos o tareas permitido.']);
  const tooManyRecords = { ...project, records: Array.from({ length: 20001 }, () => ({})) };
  refusedWith(tooManyRecords, ['El proyecto supera el máximo de activos o tareas permitido.']);
  refusedWith({ ...project, findings: {}, audit: 'x', authorization: [], assets: [...project.assets, 1], records: [...project.records, 'r'] }, [
    'Los hallazgos deben ser un arreglo.', 'El historial debe ser un arreglo.', 'La autorización debe ser un objeto.',
    'Cada activo debe ser un objeto.', 'Cada tarea debe ser un objeto.']);
});

test('consistency sentences name what is wrong, each once', () => {
  const base = newProject();
  const [pv, inverter] = base.assets;
  const pvCheck = recordOf(base, (r) => r.assetId === pv.id && r.kind === 'check');
  const measurement = recordOf(base, (r) => r.kind === 'measurement');
  const cases = [
    [(p) => { p.site = 5; p.createdAt = 'ayer'; p.closedAt = '2026-13-01'; }, ['Proyecto: site debe ser texto.',
      'Proyecto: createdAt debe ser una fecha válida o texto vacío.', 'Proyecto: closedAt debe ser una fecha válida o texto vacío.']],
    [(p) => { p.assets[1].id = pv.id; p.records = p.records.filter((r) => r.assetId !== inverter.id); }, ['Hay identificadores de activos vacíos o duplicados.']],
    [(p) => { p.assets[0].name = ' '; p.assets[0].serial = 12; }, [`Activo ${pv.id}: módulo o nombre no válido.`, `Activo ${pv.id}: serial debe ser texto.`]],
    [(p) => { p.assets[0].applicable = 'sí'; p.assets[0].naReason = null; }, [`Activo ${pv.id}: aplicabilidad no válida.`, `Activo ${pv.id}: justificación no válida.`]],
    [(p) => { Object.assign(p.assets[0], { applicable: false, optional: true }); p.records = p.records.filter((r) => r.assetId !== pv.id); },
      [`Activo ${pv.id}: exclusión no aplicable sin justificación opcional.`, `Activo ${pv.name}: no tiene tareas de inspección.`]],
    [(p) => { p.records[1].id = p.records[0].id; }, ['Hay identificadores de tareas vacíos o duplicados.']],
    [(p) => { recordOf(p, (r) => r.id === pvCheck.id).checklistId = ''; }, [`Tarea ${pvCheck.title}: falta título o identificador de plantilla.`]],
    [(p) => { p.records[1].checklistId = p.records[0].checklistId; p.records[1].stage = p.records[0].stage; },
      [`Tarea ${base.records[1].title}: plantilla duplicada dentro del activo.`]],
    [(p) => { recordOf(p, (r) => r.id === pvCheck.id).module = 'ess'; }, [`Tarea ${pvCheck.title}: activo o módulo inconsistente.`]],
    [(p) => { Object.assign(recordOf(p, (r) => r.id === pvCheck.id), { kind: 'x', critical: 'no', sourceIds: ['iec-pv', ''], observation: 3, date: '2026-02-30' }); },
      [`Tarea ${pvCheck.title}: etapa, estado o tipo no válido.`, `Tarea ${pvCheck.title}: criticidad no válida.`,
        `Tarea ${pvCheck.title}: sourceIds debe ser un arreglo de textos no vacíos.`, `Tarea ${pvCheck.title}: observation debe ser texto.`,
        `Tarea ${pvCheck.title}: fecha no válida.`]],
    [(p) => { recordOf(p, (r) => r.id === measurement.id).measurement = { value: {}, unit: 3, criterion: { type: 'x' } }; },
      [`Tarea ${measurement.title}: la unidad de medición debe ser texto.`, `Tarea ${measurement.title}: valor medido no válido.`,
        `Tarea ${measurement.title}: estructura del criterio no válida.`]],
    [(p) => { recordOf(p, (r) => r.id === measurement.id).measurement = null; }, [`Tarea ${measurement.title}: medición no válida.`]],
    [(p) => { Object.assign(recordOf(p, (r) => r.id === pvCheck.id), { status: 'pass', responsible: 'Ana', date: '2026-10-20' }); },
      [`Tarea ${pvCheck.title}: La aprobación de la tarea requiere una nota de evidencia o un archivo.`]],
    [(p) => { p.records = p.records.filter((r) => r.assetId !== inverter.id); }, [`Activo ${inverter.name}: no tiene tareas de inspección.`]],
    [(p) => { p.authorization = { operator: 1, authorizedAt: '31/12/2026', permitConfirmed: 'sí' }; },
      ['Autorización: operator debe ser texto.', 'Autorización: permitConfirmed debe ser booleano.', 'La fecha de autorización no es válida.']],
    [(p) => { p.findings = [5, { id: 'f', title: '', state: 'closed', severity: 'major', recordId: 'x', owner: 2, dueDate: '2026-02-30' }, { id: 'f', title: 'T', state: 'open', severity: 'minor' }]; },
      ['Cada hallazgo debe ser un objeto.', 'Hallazgo f: título, estado o severidad no válida.', 'Hallazgo f: la tarea asociada no existe.',
        'Hallazgo f: owner debe ser texto.', 'Hallazgo f: dueDate no es una fecha válida.', 'Hallazgo f: El cierre del hallazgo requiere action.',
        'Hallazgo f: El cierre del hallazgo requiere verification.', 'Hallazgo f: El cierre del hallazgo requiere verifiedBy.',
        'Hallazgo f: El cierre del hallazgo requiere una fecha válida de verificación.',
        'Hallazgo f: No se puede cerrar un hallazgo cuya tarea de origen sigue pendiente o fallida.',
        'Hay identificadores de hallazgos vacíos o duplicados.']],
    [(p) => { recordOf(p, (r) => r.id === pvCheck.id).status = 'fail'; p.findings = [{ id: 'f9', title: 'T', state: 'closed', severity: 'minor', recordId: pvCheck.id,
      action: 'a', verification: 'v', verifiedBy: 'b', verificationDate: '2026-10-20' }]; },
      ['Hallazgo f9: No se puede cerrar un hallazgo cuya tarea de origen sigue pendiente o fallida.']],
    [(p) => { p.audit = ['x', { at: 'ayer', message: 'm', actor: 3 }]; }, ['Cada entrada del historial debe ser un objeto.',
      'Cada entrada del historial requiere una fecha at válida.', 'Historial: actor debe ser texto.']],
    [(p) => { p.records[0].evidenceFiles = [{ name: 'a', size: 9 * 1024 * 1024 }]; }, ['Cada evidencia debe pesar como máximo 8 MiB.']],
    // Two records with the same title breaking the same rule: one sentence.
    [(p) => { for (const r of p.records.filter((x) => x.title === pvCheck.title)) r.status = 'estado'; }, [`Tarea ${pvCheck.title}: etapa, estado o tipo no válido.`, `Tarea ${pvCheck.title}: Estado de tarea no reconocido.`]],
  ];
  cases.forEach(([change, errors], row) => {
    const project = clone(base);
    change(project);
    assert.deepEqual(validateImport(project), { valid: false, errors }, `row ${row}`);
  });
});

test('migration fills what older projects lack without inventing approvals', () => {
  const project = newProject();
  const old = clone(project);
  delete old.authorization;
  delete old.findings;
  old.audit = 'x';
  delete old.closedAt;
  old.closedBy = 0;
  old.schemaVersion = 0;
  const asset = old.assets[0];
  delete asset.optional;
  delete asset.applicable;
  delete asset.naReason;
  const record = old.records.find((r) => r.kind === 'measurement');
  for (const key of ['kind', 'evidenceFiles', 'notes', 'evidenceNote', 'naReason', 'responsible', 'date']) delete record[key];
  const before = clone(old);
  const migrated = migrateProject(old);
  assert.deepEqual(old, before);
  assert.equal(migrated.schemaVersion, 1);
  assert.deepEqual(migrated.authorization, project.authorization);
  assert.deepEqual([migrated.findings, migrated.audit, migrated.closedAt, migrated.closedBy], [[], [], '', '']);
  assert.deepEqual([migrated.assets[0].optional, migrated.assets[0].applicable, migrated.assets[0].naReason], [false, true, '']);
  const back = migrated.records.find((r) => r.id === record.id);
  assert.deepEqual([back.kind, back.evidenceFiles, back.notes, back.evidenceNote, back.naReason, back.responsible, back.date, back.status],
    ['measurement', [], '', '', '', '', '', 'pending']);
  const result = validateImport({ ...old, audit: [] });
  assert.equal(result.valid, true, result.errors.join('\n'));

  const stsOnly = migrateProject({ assets: [{ module: 'sts', optional: false }, { module: 'sts' }], records: [{ measurement: true }, { measurement: 'x' }] });
  assert.deepEqual(stsOnly.assets.map((a) => a.optional), [false, true]);
  assert.deepEqual(stsOnly.records.map((r) => r.kind), ['measurement', 'check']);
  assert.deepEqual([migrateProject({}).assets, migrateProject({}).records], [[], []]);

  const cases = [
    [null, 'INVALID_PROJECT', 'El proyecto debe ser un objeto.'],
    [[], 'INVALID_PROJECT', 'El proyecto debe ser un objeto.'],
    [{ schemaVersion: 2 }, 'UNSUPPORTED_VERSION', 'La versión del proyecto no es compatible.'],
    [{ schemaVersion: '1' }, 'UNSUPPORTED_VERSION', 'La versión del proyecto no es compatible.'],
    [{ schemaVersion: 0.5 }, 'UNSUPPORTED_VERSION', 'La versión del proyecto no es compatible.'],
    [{ schemaVersion: null }, 'UNSUPPORTED_VERSION', 'La versión del proyecto no es compatible.'],
    [{ assets: [null] }, 'INVALID_PROJECT', 'Los activos y las tareas deben contener solamente objetos.'],
    [{ records: [[]] }, 'INVALID_PROJECT', 'Los activos y las tareas deben contener solamente objetos.'],
  ];
  for (const [value, code, message] of cases) assert.throws(() => migrateProject(value), { name: 'ModelError', code, message });
});
