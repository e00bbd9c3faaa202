// Combining a colleague's backup of the same project with the project held here.
// Each case starts both copies from one export (the local side stamps it and
// writes "Respaldo exportado", the other imports the file), lets each side change
// what the case needs through the same operations the page uses, and combines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CHECKLISTS } from '../../page/catalogue/index.js';
import {
  MAX_EVIDENCE_TOTAL_BYTES, applyCommitRules, auditEntry, combineProjects, createProject, updateRecord, validateImport,
} from '../../page/model/index.js';
import { COMPLETE_AUTHORIZATION, MIB, approval, approved, evidenceFile, recordOf } from './model-fixtures.mjs';
import { deepFreeze } from './model-freeze.mjs';

// One clock for both devices, a minute per reading, so that every case is repeatable.
function world() {
  let time = Date.parse('2026-10-01T08:00:00.000Z');
  const now = () => new Date((time += 60000)).toISOString();
  const device = (name) => {
    let n = 0;
    return { now, newId: (prefix) => `${prefix ?? 'id'}-${name}-${(n += 1)}` };
  };
  return { now, here: device('aqui'), there: device('alla') };
}

// A started project: preparation approved, authorisation complete, a closed
// finding on the first site record, created and recorded as the page does.
function origin(w) {
  const created = createProject({ name: 'Planta Norte', responsible: 'Ana', assets: [{ module: 'pv' }, { module: 'inverter' }] },
    CHECKLISTS, w.here);
  const project = approved(created);
  project.authorization = { ...COMPLETE_AUTHORIZATION };
  project.findings = [{ id: 'f1', recordId: project.records[0].id, title: 'Borne suelto', severity: 'minor', owner: 'Contratista',
    state: 'closed', action: 'Reapriete', verification: 'Conforme', verifiedBy: 'Luis', verificationDate: '2026-10-02',
    closedAt: w.now(), updatedAt: w.now() }];
  project.audit = [auditEntry('Proyecto creado', 'Ana', w.here)];
  return project;
}

// The backup file, and both copies after it was exported here and imported there.
function parted(w, project = origin(w)) {
  const at = w.now();
  const file = { ...project, lastBackupAt: at };
  const local = applyCommitRules(file, 'Respaldo exportado', { ...w.here, invalidate: false });
  const incoming = { ...file, audit: [...file.audit, auditEntry('Proyecto importado desde respaldo', 'Usuario local', w.there)] };
  return { file, local, incoming };
}

// A change of one record made and stored on one device.
function edit(project, device, pick, patch, message = 'Cambio') {
  const record = recordOf(project, pick);
  const patchOf = typeof patch === 'function' ? patch(record) : patch;
  return applyCommitRules(updateRecord(project, record.id, patchOf, device), message, device);
}

// The change of a project's lists or members, stored on one device.
function change(project, device, members, message = 'Cambio', options = {}) {
  return applyCommitRules({ ...project, ...members }, message, { ...device, ...options });
}

const isHotCheck = (r) => r.stage === 'hot' && r.kind === 'check';
// The n-th hot check of the project.
const hot = (n) => (r, _, records) => r === records.filter(isHotCheck)[n];
const site = (r) => r.stage === 'site' && r.kind === 'check';
const idOf = (project, pick) => recordOf(project, pick).id;

function combine(w, local, incoming) {
  deepFreeze(local);
  deepFreeze(incoming);
  const before = [JSON.stringify(local), JSON.stringify(incoming)];
  const result = combineProjects(local, incoming, { ...w.here, actor: 'Ana (combinación)' });
  assert.deepEqual([JSON.stringify(local), JSON.stringify(incoming)], before, 'neither input changes');
  if (result.project !== local) {
    const verdict = validateImport(result.project);
    assert.deepEqual(verdict.errors, [], 'the result passes the import check');
  }
  return result;
}

const lastAudit = (project) => project.audit.at(-1);

// Runs each named case in a world of its own; a failure names its case.
function runCases(cases) {
  for (const [name, run] of cases) {
    try {
      run(world());
    } catch (error) {
      error.message = `${name}: ${error.message}`;
      throw error;
    }
  }
}

test('combinations keep every change, let the later version win and list the conflicts', () => {
  const cases = [
    ['disjoint approvals: each side keeps its own, nothing is a conflict', (w) => {
      let { local, incoming } = parted(w);
      local = edit(local, w.here, hot(0), approval);
      incoming = edit(incoming, w.there, hot(1), approval);
      const { project, summary } = combine(w, local, incoming);
      assert.equal(recordOf(project, hot(0)), recordOf(local, hot(0)));
      assert.equal(recordOf(project, hot(1)), recordOf(incoming, hot(1)));
      assert.deepEqual(summary.conflicts, []);
      assert.deepEqual([summary.fromLocal.records, summary.fromIncoming.records, summary.added.records], [1, 1, 0]);
      assert.deepEqual(lastAudit(project), { id: lastAudit(project).id, at: project.updatedAt,
        message: 'Proyecto combinado con respaldo: 1 tarea tomada del respaldo.', actor: 'Ana (combinación)' });
      const ids = new Set(project.audit.map((entry) => entry.id));
      for (const entry of [...local.audit, ...incoming.audit]) assert.ok(ids.has(entry.id), entry.message);
      const times = project.audit.map((entry) => entry.at);
      assert.deepEqual(times, [...times].sort());
    }],
    ['the same record changed on both sides: the later wins and the pair is a conflict', (w) => {
      let { local, incoming } = parted(w);
      local = edit(local, w.here, hot(0), (r) => ({ ...approval(r), responsible: 'Ana' }));
      incoming = edit(incoming, w.there, hot(0), { status: 'fail', responsible: 'Beto', notes: 'Arco en borne' });
      const { project, summary } = combine(w, local, incoming);
      const mine = recordOf(local, hot(0));
      const theirs = recordOf(incoming, hot(0));
      assert.equal(recordOf(project, hot(0)), theirs);
      assert.deepEqual(summary.conflicts, [{
        kind: 'record', id: mine.id, title: mine.title, assetName: 'PV 1', winner: 'incoming',
        local: { status: 'pass', value: '', responsible: 'Ana', updatedAt: mine.updatedAt },
        incoming: { status: 'fail', value: '', responsible: 'Beto', updatedAt: theirs.updatedAt },
      }]);
      assert.deepEqual([summary.fromLocal.records, summary.fromIncoming.records], [0, 1]);
    }],
    ['the same record changed on both sides, the local change later: the local version stays', (w) => {
      let { local, incoming } = parted(w);
      incoming = edit(incoming, w.there, hot(0), { notes: 'Primero allá' });
      local = edit(local, w.here, hot(0), { notes: 'Después aquí' });
      const { project, summary } = combine(w, local, incoming);
      assert.equal(recordOf(project, hot(0)).notes, 'Después aquí');
      assert.deepEqual(summary.conflicts.map((c) => [c.kind, c.winner]), [['record', 'local']]);
    }],
    ['equal change times: the local version wins, listed as a conflict', (w) => {
      let { local, incoming } = parted(w);
      local = edit(local, w.here, hot(0), { notes: 'Aquí' });
      const stamp = recordOf(local, hot(0)).updatedAt;
      incoming = change(incoming, w.there, { records: incoming.records.map((r) => (r.id === idOf(local, hot(0))
        ? { ...r, notes: 'Allá', updatedAt: stamp } : r)) });
      const { project, summary } = combine(w, local, incoming);
      assert.equal(recordOf(project, hot(0)).notes, 'Aquí');
      assert.deepEqual(summary.conflicts.map((c) => [c.winner, c.assetName]), [['local', 'PV 1']]);
    }],
    ['a record changed on one side only is taken without a conflict, even when the other side saved later', (w) => {
      let { local, incoming } = parted(w);
      incoming = edit(incoming, w.there, hot(0), { notes: 'Solo allá' });
      local = change(local, w.here, { notes: 'Alcance revisado aquí' });
      const { project, summary } = combine(w, local, incoming);
      assert.equal(recordOf(project, hot(0)).notes, 'Solo allá');
      assert.deepEqual(summary.conflicts, []);
      assert.equal(project.notes, 'Alcance revisado aquí', 'project data of the side saved later');
      assert.deepEqual(summary.members, { from: 'local', differing: ['notes'] });
    }],
    ['a second exchange after a combination counts what the first one brought as seen', (w) => {
      let { local, incoming } = parted(w);
      local = edit(local, w.here, hot(0), { notes: 'Aquí 1' });
      incoming = edit(incoming, w.there, hot(1), { notes: 'Allá 1' });
      local = combine(w, local, incoming).project;
      incoming = edit(incoming, w.there, hot(2), { notes: 'Allá 2' });
      const { project, summary } = combine(w, local, incoming);
      assert.deepEqual([0, 1, 2].map((n) => recordOf(project, hot(n)).notes), ['Aquí 1', 'Allá 1', 'Allá 2']);
      assert.deepEqual(summary.conflicts, []);
      assert.deepEqual([summary.fromLocal.records, summary.fromIncoming.records], [1, 1]);
    }],
    ['without a shared history every difference is in doubt and listed', (w) => {
      let { local, incoming } = parted(w);
      incoming = edit({ ...incoming, audit: [] }, w.there, hot(0), { notes: 'Allá' });
      const { summary } = combine(w, local, incoming);
      assert.deepEqual(summary.conflicts.map((c) => [c.kind, c.winner]), [['record', 'incoming']]);
    }],
    ['items of one side only are kept in their place: a new asset there, a custom record here', (w) => {
      let { local, incoming } = parted(w);
      const extra = createProject({ name: 'x', assets: [{ module: 'ems', name: 'EMS planta' }] }, CHECKLISTS, w.there);
      incoming = change(incoming, w.there, { assets: [...incoming.assets, ...extra.assets], records: [...incoming.records, ...extra.records] });
      const custom = { ...recordOf(local, site), id: 'custom-1', checklistId: 'custom-1', title: 'Control propio', status: 'pending' };
      local = change(local, w.here, { records: [custom, ...local.records] });
      const { project, summary } = combine(w, local, incoming);
      assert.deepEqual(project.assets.map((a) => a.id), [...local.assets, ...extra.assets].map((a) => a.id));
      assert.deepEqual(project.records.map((r) => r.id), [...local.records, ...extra.records].map((r) => r.id));
      assert.deepEqual([summary.added.assets, summary.added.records], [1, extra.records.length]);
      assert.match(lastAudit(project).message, new RegExp(`: ${extra.records.length} tareas tomadas del respaldo\\.$`));
    }],
  ];
  runCases(cases);
});

const HISTORY = (action, closedAt) => ({ action, verification: 'v', verifiedBy: 'b', verificationDate: '2026-10-02', closedAt });

test('findings: the later version wins and the histories are united once each in time order', () => {
  const w = world();
  let { local, incoming } = parted(w);
  const finding = local.findings[0];
  const shared = HISTORY('Primera', '2026-10-01T09:00:00.000Z');
  const here = HISTORY('Aquí', '2026-10-03T09:00:00.000Z');
  const there = HISTORY('Allá', '2026-10-02T09:00:00.000Z');
  local = change(local, w.here, { findings: [{ ...finding, state: 'verification', resolutionHistory: [shared, here], updatedAt: w.now() }] });
  incoming = change(incoming, w.there, { findings: [{ ...finding, owner: 'Beto', state: 'correction', resolutionHistory: [shared, there], updatedAt: w.now() }] });
  const { project, summary } = combine(w, local, incoming);
  const [united] = project.findings;
  assert.equal(united.owner, 'Beto');
  assert.deepEqual(united.resolutionHistory, [shared, there, here]);
  assert.deepEqual(summary.conflicts.map((c) => [c.kind, c.winner, c.local.status, c.incoming.status, c.assetName]),
    [['finding', 'incoming', 'verification', 'correction', 'PV 1']]);
});

test('evidence files: the winner\'s, plus those of the other version it never had, within the limits', () => {
  const cases = [
    ['both sides add a file to one record', [evidenceFile(50, { id: 'aqui' })], [evidenceFile(60, { id: 'alla' })],
      ['alla', 'aqui'], 1, []],
    ['a file removed here while the other side left the record alone stays removed', 'remove', null, [], 0, []],
    ['files that would pass the project total are left out and listed',
      [evidenceFile(7 * MIB, { id: 'aqui-1' }), evidenceFile(7 * MIB, { id: 'aqui-2' })],
      [evidenceFile(7 * MIB, { id: 'alla-1' }), evidenceFile(6 * MIB, { id: 'alla-2' })], ['alla-1', 'alla-2', 'aqui-1'], 1, ['aqui-2']],
  ];
  for (const [name, here, there, expected, addedFiles, leftOut] of cases) {
    const w = world();
    const start = origin(w);
    start.records[1].evidenceFiles = [evidenceFile(10, { id: 'previo' })];
    let { local, incoming } = parted(w, start);
    const pick = (r) => r.id === start.records[1].id;
    if (here === 'remove') {
      local = edit(local, w.here, pick, { evidenceFiles: [] });
    } else {
      local = edit(local, w.here, pick, (r) => ({ evidenceFiles: [...r.evidenceFiles, ...here] }));
      incoming = edit(incoming, w.there, pick, (r) => ({ evidenceFiles: [...r.evidenceFiles, ...there] }));
    }
    const { project, summary } = combine(w, local, incoming);
    const ids = recordOf(project, pick).evidenceFiles.map((file) => file.id);
    assert.deepEqual(ids, here === 'remove' ? [] : ['previo', ...expected], name);
    assert.equal(summary.added.files, addedFiles, name);
    assert.deepEqual(summary.filesLeftOut.map((file) => file.fileId), leftOut, name);
    if (leftOut.length > 0) assert.match(summary.filesLeftOut[0].reason, /25 MiB/);
  }
});

test('a version taken from the backup keeps its files only within the project total', () => {
  const w = world();
  let { local, incoming } = parted(w);
  const large = ['g1', 'g2', 'g3'].map((id) => evidenceFile(7 * MIB, { id }));
  local = edit(local, w.here, hot(0), (r) => ({ ...approval(r), evidenceFiles: large }));
  incoming = edit(incoming, w.there, hot(1), (r) => ({ ...approval(r), evidenceFiles: [evidenceFile(5 * MIB, { id: 'otro' })] }));
  const { project, summary } = combine(w, local, incoming);
  assert.deepEqual(recordOf(project, hot(1)).evidenceFiles, []);
  assert.equal(recordOf(project, hot(1)).status, 'pass', 'approved with its evidence note');
  assert.deepEqual(summary.filesLeftOut.map((file) => [file.fileId, file.recordTitle]), [['otro', recordOf(local, hot(1)).title]]);
  const total = project.records.flatMap((r) => r.evidenceFiles).reduce((sum, file) => sum + file.size, 0);
  assert.ok(total <= MAX_EVIDENCE_TOTAL_BYTES);

  // An approval whose only evidence cannot come along would no longer hold: the
  // combination is refused and nothing changes.
  const bare = edit(incoming, w.there, hot(2), (r) => ({ ...approval(r), evidenceNote: '', evidenceFiles: [evidenceFile(5 * MIB, { id: 'unica' })] }));
  assert.throws(() => combineProjects(local, bare), (error) => error.code === 'INVALID_COMBINATION'
    && error.message.startsWith('La combinación no produce un proyecto válido: Tarea ')
    && error.message.includes('La aprobación de la tarea requiere una nota de evidencia o un archivo.'));
});

test('the commit rules apply to the combination: closure and commissioning follow the combined records', () => {
  const closing = (w, project, device, closedBy) => change(project, device, { closedAt: w.now(), closedBy },
    `Cierre documental registrado por ${closedBy}`, { invalidate: false });
  const cases = [
    ['a closure here ends when the backup brings a change', (w) => {
      let { local, incoming } = parted(w);
      incoming = edit(incoming, w.there, hot(0), { notes: 'Allá' });
      local = closing(w, local, w.here, 'Ana');
      assert.ok(local.closedAt);
      const { project } = combine(w, local, incoming);
      assert.equal('closedAt' in project, false);
      assert.deepEqual(project.audit.slice(-2).map((entry) => entry.message),
        ['Proyecto combinado con respaldo: 1 tarea tomada del respaldo.', 'Cierre invalidado por cambio en los registros']);
    }],
    ['a closure made there over everything this side had stands', (w) => {
      const { local, incoming: imported } = parted(w);
      const incoming = closing(w, imported, w.there, 'Beto');
      assert.ok(incoming.closedAt);
      const { project, summary } = combine(w, local, incoming);
      assert.deepEqual([project.closedAt, project.closedBy], [incoming.closedAt, 'Beto']);
      assert.equal(summary.members.from, 'incoming');
      assert.match(lastAudit(project).message, /^Proyecto combinado con respaldo: 0 tareas/);
    }],
    ['a commissioning started there is suspended when a preparation record failed here', (w) => {
      let { local, incoming } = parted(w);
      local = edit(local, w.here, (r) => r.id === local.findings[0].recordId, { status: 'fail', notes: 'Cable dañado' });
      incoming = change(incoming, w.there, { commissioningStartedAt: w.now(), commissioningStartedBy: 'Beto' },
        'Inicio de comisionamiento registrado');
      const { project } = combine(w, local, incoming);
      assert.deepEqual([project.commissioningStartedAt, project.commissioningSuspendedAt], ['', project.updatedAt]);
      assert.equal(project.findings[0].state, 'open', 'the finding reopened here stays open');
      assert.equal(project.findings[0].resolutionHistory.length, 1);
    }],
  ];
  runCases(cases);
});

test('a backup that brings nothing new returns the project here unchanged', () => {
  const w = world();
  const { file, local } = parted(w);
  const later = edit(local, w.here, hot(0), { notes: 'Después' });
  for (const [name, mine, theirs] of [['itself', later, later], ['its own earlier backup', later, file]]) {
    const { project, summary } = combine(w, mine, theirs);
    assert.equal(project, mine, name);
    assert.equal(summary.changed, false, name);
    assert.deepEqual(summary.conflicts, [], name);
  }
});

test('projects that are not two copies of one project are refused', () => {
  const w = world();
  const { local } = parted(w);
  for (const [incoming, code] of [[{ ...local, id: 'otro' }, 'PROJECT_MISMATCH'], [{ ...local, records: null }, 'INVALID_PROJECT'],
    [null, 'INVALID_PROJECT']]) {
    assert.throws(() => combineProjects(local, incoming), (error) => error.name === 'ModelError' && error.code === code);
  }
});
