// Operations take the time and new ids from an optional context, so that they
// are repeatable; without one they read the clock and draw random UUIDs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CHECKLISTS } from '../../page/catalogue/index.js';
import { createAsset, createProject, updateRecord, uid } from '../../page/model/index.js';
import { approval, recordOf } from './model-fixtures.mjs';

const AT = '2026-11-02T09:15:00.000Z';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// A context whose ids count up from 1 per prefix.
function fixedContext() {
  const counts = new Map();
  return {
    now: () => AT,
    newId: (prefix) => {
      counts.set(prefix, (counts.get(prefix) || 0) + 1);
      return `${prefix}-${counts.get(prefix)}`;
    },
  };
}

test('creation and updates with a context are repeatable and stamped with its time and ids', () => {
  const make = () => {
    const context = fixedContext();
    const project = createProject({ name: 'Planta', responsible: 'Ana' }, CHECKLISTS, context);
    const grown = createAsset(project, 'ess', { name: 'BESS 2' }, CHECKLISTS, context);
    const record = recordOf(grown, (r) => r.stage === 'site' && r.kind === 'check');
    return { project, grown, updated: updateRecord(grown, record.id, approval(record), context) };
  };
  const first = make();
  assert.deepEqual(make(), first);
  const { project, grown, updated } = first;
  assert.equal(project.id, 'project-1');
  assert.deepEqual(project.assets.map((a) => a.id), project.assets.map((_, i) => `asset-${i + 1}`));
  assert.deepEqual(project.records.map((r) => r.id), project.records.map((_, i) => `record-${i + 1}`));
  assert.equal(grown.assets.at(-1).id, `asset-${grown.assets.length}`);
  const stamps = [project.createdAt, project.updatedAt, grown.updatedAt, updated.updatedAt,
    ...updated.records.map((r) => r.updatedAt), ...updated.assets.map((a) => a.createdAt)];
  assert.deepEqual(new Set(stamps), new Set([AT]));
});

test('without a context the clock and random UUIDs are used', () => {
  const before = Date.now();
  const project = createProject({ name: 'Planta' }, CHECKLISTS);
  assert.ok(Date.parse(project.createdAt) >= before && Date.parse(project.createdAt) <= Date.now());
  assert.match(project.id, /^project-/);
  assert.match(project.id.slice('project-'.length), UUID);
  assert.match(project.records[0].id.slice('record-'.length), UUID);
});

test('the id maker: a prefix and a UUID, a bare UUID, and a time-and-random fallback', (t) => {
  assert.match(uid('asset').slice('asset-'.length), UUID);
  assert.match(uid(), UUID);
  assert.notEqual(uid(), uid());
  const descriptor = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
  Object.defineProperty(globalThis, 'crypto', { value: {}, configurable: true });
  t.after(() => Object.defineProperty(globalThis, 'crypto', descriptor));
  const fallbacks = [uid('record'), uid('record'), uid()];
  assert.match(fallbacks[0], /^record-[0-9a-z]+-[0-9a-z]+-[0-9a-z]*$/);
  assert.match(fallbacks[2], /^vl-[0-9a-z]+-[0-9a-z]+-[0-9a-z]*$/);
  assert.equal(new Set(fallbacks).size, 3);
  const time = Number.parseInt(fallbacks[2].split('-')[1], 36);
  assert.ok(Math.abs(time - Date.now()) < 60000);
});
