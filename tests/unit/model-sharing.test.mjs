// Updates share what they do not change: the input, frozen, stays as it was;
// every record, asset, finding and file the update did not touch is the same
// object in the result; and the result's JSON text is the one the same update
// gives on an unshared deep copy of the input, as the former deep-copying
// implementation worked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CHECKLISTS } from '../../page/catalogue/index.js';
import { createAsset, createProject, updateRecord } from '../../page/model/index.js';
import { COMPLETE_AUTHORIZATION, approval, approved, evidenceFile, recordOf } from './model-fixtures.mjs';
import { deepFreeze } from './model-freeze.mjs';

const AT = '2026-11-02T09:15:00.000Z';

// Ids drawn under a name of their own, so that new ids never repeat the base's.
function fixedContext(name = 'nuevo') {
  let n = 0;
  return { now: () => AT, newId: (prefix) => `${prefix}-${name}-${(n += 1)}` };
}

// A started project: preparation approved, authorisation complete, a closed
// finding, evidence on its first record, a recorded closure and a member of its own.
function baseProject() {
  const created = createProject({ name: 'Planta', responsible: 'Ana', assets: [{ module: 'pv' }, { module: 'inverter' }] },
    CHECKLISTS, { now: () => '2026-10-01T08:00:00.000Z', newId: fixedContext('base').newId });
  const project = approved(created);
  project.authorization = { ...COMPLETE_AUTHORIZATION };
  project.records[0].evidenceFiles = [evidenceFile(300)];
  project.findings = [{ id: 'f1', recordId: project.records[0].id, title: 'Borne', severity: 'minor', state: 'closed',
    action: 'a', verification: 'v', verifiedBy: 'b', verificationDate: '2026-10-20' }];
  project.closedAt = '2026-10-30T10:00:00.000Z';
  project.closedBy = 'Ana';
  project.contrato = { numero: 'C-17' };
  return project;
}

const siteCheck = (p) => recordOf(p, (r) => r.stage === 'site' && r.kind === 'check' && r.status === 'pass');
const coldMeasurement = (p) => recordOf(p, (r) => r.stage === 'cold' && r.kind === 'measurement');
const hotCheck = (p) => recordOf(p, (r) => r.stage === 'hot' && r.kind === 'check');

// name, operation.
const OPERATIONS = [
  ['record back to pending', (p) => updateRecord(p, siteCheck(p).id, { status: 'pending' }, fixedContext())],
  ['measurement value only: the stored criterion stays', (p) => updateRecord(p, coldMeasurement(p).id,
    { measurement: { value: '13' } }, fixedContext())],
  ['evidence added', (p) => updateRecord(p, siteCheck(p).id, { evidenceFiles: [evidenceFile(120, { id: 'nuevo' })] }, fixedContext())],
  ['outside values as JSON would read them', (p) => updateRecord(p, siteCheck(p).id,
    { notes: 'n', observation: undefined, evidenceFiles: [{ ...evidenceFile(9), takenAt: new Date(0), note: Number.NaN }] },
    fixedContext())],
  ['hot approval through the gate', (p) => updateRecord(p, hotCheck(p).id, approval(hotCheck(p)), fixedContext())],
  ['asset added', (p) => createAsset(p, 'ess', { name: 'BESS', serial: 'S-1' }, CHECKLISTS, fixedContext())],
  ['optional asset added out of scope', (p) => createAsset(p, 'sts', { applicable: false, naReason: 'Sin STS' }, CHECKLISTS,
    fixedContext())],
];

// The objects of a project by their path, down to evidence files.
function membersOf(project) {
  const members = new Map();
  for (const list of ['assets', 'records', 'findings']) {
    for (const item of project[list] || []) {
      members.set(`${list}/${item.id}`, item);
      for (const file of item.evidenceFiles || []) members.set(`${list}/${item.id}/files/${file.id}`, file);
    }
  }
  for (const key of ['authorization', 'audit', 'contrato']) members.set(key, project[key]);
  return members;
}

test('updates leave a frozen input as it was, share what they did not change and give the deep copy\'s result', () => {
  for (const [name, operation] of OPERATIONS) {
    const input = deepFreeze(baseProject());
    const text = JSON.stringify(input);
    const result = operation(input);
    assert.equal(JSON.stringify(input), text, name);
    assert.equal(JSON.stringify(result), JSON.stringify(operation(JSON.parse(text))), `${name}: differs from the deep-copy result`);
    assert.deepEqual(JSON.parse(JSON.stringify(result)), result, `${name}: outside values are stored as JSON reads them`);
    const before = membersOf(input);
    let shared = 0;
    for (const [path, member] of membersOf(result)) {
      const old = before.get(path);
      if (old === undefined) continue;
      if (JSON.stringify(old) === JSON.stringify(member)) {
        assert.equal(member, old, `${name}: ${path} is unchanged and must be the same object`);
        shared += 1;
      }
    }
    assert.ok(shared >= before.size - 2, `${name}: only ${shared} of ${before.size} members shared`);
  }
});
