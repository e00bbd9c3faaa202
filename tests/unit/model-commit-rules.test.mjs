// The rules every stored change passes through: closed findings reopen with
// their history, a started commissioning is suspended when preparation drops,
// a closure ends, and the audit list gains the change and keeps its cap.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AUDIT_CAP, applyCommitRules } from '../../page/model/index.js';
import { readyProject, recordOf } from './model-fixtures.mjs';
import { deepFreeze } from './model-freeze.mjs';

const AT = '2026-11-02T09:15:00.000Z';
const context = (extra = {}) => {
  let n = 0;
  return { now: () => AT, newId: () => `id-${(n += 1)}`, ...extra };
};
const CLOSED = {
  state: 'closed', title: 'Borne suelto', severity: 'major', owner: 'Contratista', action: 'Reapriete',
  verification: 'Torque conforme', verifiedBy: 'Luis', verificationDate: '2026-10-22', closedAt: '2026-10-22T12:00:00.000Z',
};
const auditOf = (count) => Array.from({ length: count }, (_, i) => (
  { id: `a${i}`, at: '2026-10-01T00:00:00.000Z', message: `Cambio ${i}`, actor: 'Ana' }));

// A started, closed project whose first site record has a closed finding, and
// one more closed finding on a record that no longer exists.
function base() {
  const project = readyProject({ responsible: 'Ana Pérez' });
  const site = recordOf(project, (r) => r.stage === 'site');
  return {
    ...project,
    findings: [{ id: 'f1', recordId: site.id, ...CLOSED }, { id: 'f2', recordId: 'gone', ...CLOSED },
      { id: 'f3', recordId: '', title: 'General', severity: 'minor', state: 'open' }],
    audit: auditOf(3),
    commissioningStartedAt: '2026-10-23T08:00:00.000Z',
    commissioningStartedBy: 'Ana Pérez',
    closedAt: '2026-10-30T10:00:00.000Z',
    closedBy: 'Ana Pérez',
  };
}

// The project with its first site record set to the given status.
function withSiteStatus(project, status) {
  const site = recordOf(project, (r) => r.stage === 'site');
  return { ...project, records: project.records.map((r) => (r === site ? { ...r, status } : r)) };
}

test('a closed finding whose record is again pending or failed opens with its closure kept in its history', () => {
  for (const [status, reopens] of [['fail', true], ['pending', true], ['pass', false], ['na', false]]) {
    const changed = deepFreeze(withSiteStatus(base(), status));
    const next = applyCommitRules(changed, 'Cambio', context());
    const [f1, f2, f3] = next.findings;
    assert.equal(f2, changed.findings[1], 'a finding whose record is gone stays as it is');
    assert.equal(f3, changed.findings[2]);
    if (!reopens) {
      assert.equal(next.findings, changed.findings, status);
      continue;
    }
    assert.deepEqual(f1, {
      ...changed.findings[0], state: 'open', closedAt: '', reopenedAt: AT, action: '', verification: '', verifiedBy: '',
      verificationDate: '',
      resolutionHistory: [{ action: 'Reapriete', verification: 'Torque conforme', verifiedBy: 'Luis',
        verificationDate: '2026-10-22', closedAt: '2026-10-22T12:00:00.000Z' }],
    }, status);
  }
});

test('a second reopening appends to the history kept so far', () => {
  const earlier = { action: 'Primera', verification: 'v', verifiedBy: 'b', verificationDate: '2026-10-01', closedAt: '2026-10-01T00:00:00.000Z' };
  const project = base();
  project.findings[0] = { ...project.findings[0], resolutionHistory: [earlier] };
  const next = applyCommitRules(withSiteStatus(project, 'fail'), 'Cambio', context());
  assert.deepEqual(next.findings[0].resolutionHistory.map((h) => h.action), ['Primera', 'Reapriete']);
});

test('audit entry, actor, suspension and closure follow the change', () => {
  const started = base();
  const cases = [
    // name, project, context, expected audit tail, commissioning kept, closure kept
    ['approval kept, closure ended', started, {}, [['Cambio', 'Ana Pérez'], ['Cierre invalidado por cambio en los registros', 'Ana Pérez']], true, false],
    ['closure kept when asked', started, { invalidate: false }, [['Cambio', 'Ana Pérez']], true, true],
    ['preparation dropped', withSiteStatus(started, 'pending'), { invalidate: false }, [['Cambio', 'Ana Pérez']], false, true],
    ['no responsible', { ...started, responsible: '  ' }, { invalidate: false }, [['Cambio', 'Usuario local']], true, true],
    ['actor given', started, { actor: 'Equipo B' }, [['Cambio', 'Equipo B'], ['Cierre invalidado por cambio en los registros', 'Equipo B']], true, false],
  ];
  for (const [name, project, extra, tail, commissioningKept, closureKept] of cases) {
    const changed = deepFreeze(project);
    const next = applyCommitRules(changed, 'Cambio', context(extra));
    assert.equal(next.updatedAt, AT, name);
    assert.deepEqual(next.audit.slice(0, 3), changed.audit, name);
    assert.deepEqual(next.audit.slice(3), tail.map(([message, actor], i) => ({ id: `id-${i + 1}`, at: AT, message, actor })), name);
    const commissioning = [next.commissioningStartedAt, next.commissioningStartedBy, next.commissioningSuspendedAt];
    assert.deepEqual(commissioning, commissioningKept
      ? [changed.commissioningStartedAt, 'Ana Pérez', undefined] : ['', '', AT], name);
    assert.deepEqual([next.closedAt, next.closedBy], closureKept ? [changed.closedAt, changed.closedBy] : [undefined, undefined], name);
    assert.equal('closedAt' in next, closureKept, name);
    assert.equal(next.records, changed.records, name);
  }
});

test('the audit list keeps its last entries up to the cap; a closure ended after the cut adds one more', () => {
  for (const [count, invalidate, length] of [[0, false, 1], [AUDIT_CAP - 1, false, AUDIT_CAP], [AUDIT_CAP, false, AUDIT_CAP],
    [AUDIT_CAP + 5, false, AUDIT_CAP], [AUDIT_CAP, true, AUDIT_CAP + 1]]) {
    const changed = deepFreeze({ ...base(), audit: auditOf(count) });
    const next = applyCommitRules(changed, 'Cambio', context({ invalidate }));
    assert.equal(next.audit.length, length, `${count} entries`);
    const kept = next.audit.filter((entry) => entry.at !== AT);
    assert.deepEqual(kept, changed.audit.slice(changed.audit.length - kept.length), `${count} entries keep the newest`);
  }
});

test('a project without findings or audit gets its first entry and no findings member', () => {
  const { findings, audit, ...bare } = base();
  const next = applyCommitRules(deepFreeze(bare), 'Cambio', context({ invalidate: false }));
  assert.equal('findings' in next, false);
  assert.equal(next.audit.length, 1);
});
