// Evidence files whose content lives in the evidence store: the model checks
// their references, counts them as evidence, leaves them out of the 25 MiB of
// inline content, and imports accept them beside the inline form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fileInspection, evidenceInspection, updateRecord, validateImport, isStoredFile, inlineBytes, clone,
} from '../../page/model/index.js';
import { newProject, approved, evidenceFile, recordOf, MIB } from './model-fixtures.mjs';

const HASH = 'a'.repeat(64);
const THUMB = '0123456789abcdef'.repeat(4);
// bytes undefined: a file without a size member.
function stored(bytes, extra = {}) {
  const file = { id: `s-${bytes}`, name: 'foto.jpg', type: 'image/jpeg', size: bytes, sha256: HASH, ...extra };
  if (bytes === undefined) delete file.size;
  return file;
}

test('a stored file is checked for its references and its declared size', () => {
  const cases = [
    ['stored with thumbnail', stored(180_000, { thumbSha256: THUMB }), [], 180_000],
    ['stored without thumbnail (a document)', stored(0), [], 0],
    ['exactly 8 MiB', stored(8 * MIB), [], 8 * MIB],
    ['one byte over 8 MiB', stored(8 * MIB + 1), ['Cada evidencia debe pesar como máximo 8 MiB.'], 8 * MIB + 1],
    ['upper-case hash', stored(10, { sha256: HASH.toUpperCase() }), ['La referencia del contenido del archivo no es válida.'], 10],
    ['short hash', stored(10, { sha256: 'abc' }), ['La referencia del contenido del archivo no es válida.'], 10],
    ['hash that is not text', stored(10, { sha256: 7 }), ['La referencia del contenido del archivo no es válida.'], 10],
    ['path in the hash', stored(10, { sha256: `../${HASH.slice(3)}` }), ['La referencia del contenido del archivo no es válida.'], 10],
    ['bad thumbnail hash', stored(10, { thumbSha256: `${THUMB}0` }), ['La referencia de la miniatura del archivo no es válida.'], 10],
    ['no size', stored(undefined), ['Un archivo guardado aparte debe declarar su tamaño.'], 0],
    ['size as text', stored('10'), ['El tamaño declarado del archivo no es válido.'], 0],
    ['inline and stored at once: the data URL is measured', evidenceFile(6, { sha256: HASH }), [], 6],
  ];
  for (const [label, file, issues, bytes] of cases) {
    assert.deepEqual(fileInspection(file), { issues, bytes }, label);
  }
});

test('only inline content counts toward the 25 MiB of a project', () => {
  const cases = [
    ['stored', stored(100), true, 0],
    ['stored with an empty data URL', stored(100, { dataUrl: '' }), true, 0],
    ['inline', evidenceFile(100), false, 100],
    ['inline carrying a hash during the move', evidenceFile(100, { sha256: HASH }), false, 100],
    ['declared size only (old form)', { name: 'a.pdf', size: 100 }, false, 100],
  ];
  for (const [label, file, isStored, bytes] of cases) {
    assert.equal(isStoredFile(file), isStored, label);
    assert.equal(inlineBytes(file), bytes, label);
  }

  const project = newProject();
  const [first, second, third] = project.records.filter((r) => r.stage === 'cold');
  first.evidenceFiles = [evidenceFile(8 * MIB), evidenceFile(8 * MIB), evidenceFile(8 * MIB)];
  second.evidenceFiles = Array.from({ length: 40 }, (_, i) => stored(8 * MIB, { id: `s${i}` }));
  assert.deepEqual(evidenceInspection(project), { total: 24 * MIB, issues: [] });
  assert.ok(updateRecord(project, third.id, { evidenceFiles: [stored(8 * MIB)] }), 'stored photographs do not fill the project');
  assert.throws(() => updateRecord(project, third.id, { evidenceFiles: [evidenceFile(2 * MIB)] }),
    { code: 'INVALID_EVIDENCE', message: 'Las evidencias del proyecto superan el límite total de 25 MiB.' });
});

test('a stored file is evidence for an approval, and a bad reference refuses the update', () => {
  const project = newProject();
  const check = recordOf(project, (r) => r.stage === 'cold' && r.kind === 'check');
  const approval = { status: 'pass', responsible: 'Ana Pérez', date: '2026-10-20', evidenceNote: '' };
  const next = updateRecord(project, check.id, { ...approval, evidenceFiles: [stored(1000, { thumbSha256: THUMB })] });
  assert.equal(recordOf(next, (r) => r.id === check.id).status, 'pass');
  assert.throws(() => updateRecord(project, check.id, { ...approval, evidenceFiles: [stored(1000, { sha256: 'x' })] }),
    { code: 'INVALID_EVIDENCE', message: 'La referencia del contenido del archivo no es válida.' });
});

test('imports accept inline and stored files side by side and refuse bad references', () => {
  const project = approved(newProject());
  project.records[0].evidenceFiles = [evidenceFile(1000), stored(2000, { thumbSha256: THUMB })];
  const before = clone(project);
  const result = validateImport(JSON.stringify(project));
  assert.deepEqual(result.errors, []);
  assert.deepEqual(result.project, before);

  const broken = clone(project);
  broken.records[1].evidenceFiles = [stored(10, { sha256: 'ABC' }), stored(undefined, { id: 'x' })];
  const refused = validateImport(broken);
  assert.equal(refused.valid, false);
  assert.deepEqual(refused.errors, ['La referencia del contenido del archivo no es válida.', 'Un archivo guardado aparte debe declarar su tamaño.']);
});
