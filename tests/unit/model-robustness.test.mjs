// Seeded random mutations of valid projects: the import check always returns a
// well-formed verdict, and no operation changes its arguments or fails with
// anything other than its own model error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CHECKLISTS } from '../../page/catalogue/index.js';
import {
  validateImport, migrateProject, updateRecord, createAsset, getGate, getProgress, getPunchList, canCloseProject,
  evidenceInspection, activeRecords, assetFor, recordIssues, applyCommitRules, combineProjects, ModelError, ISSUE_TYPES,
} from '../../page/model/index.js';
import { newProject, approved, evidenceFile } from './model-fixtures.mjs';
import { seededRandom as random } from '../support/seeded-random.mjs';

// A copy that keeps cycles, prototypes, functions and odd values, to compare with afterwards.
function snapshot(value, seen = new Map()) {
  if (value === null || typeof value !== 'object') return value;
  if (seen.has(value)) return seen.get(value);
  let copy;
  if (value instanceof Date) copy = new Date(value.getTime());
  else if (value instanceof Map) copy = new Map(value);
  else copy = Array.isArray(value) ? [] : Object.create(Object.getPrototypeOf(value));
  seen.set(value, copy);
  for (const key of Reflect.ownKeys(value)) {
    const descriptor = Object.getOwnPropertyDescriptor(value, key);
    if ('value' in descriptor) descriptor.value = snapshot(descriptor.value, seen);
    Object.defineProperty(copy, key, descriptor);
  }
  return copy;
}

function deep(levels) {
  let value = 'fondo';
  for (let i = 0; i < levels; i += 1) value = { nivel: value };
  return value;
}

function baseProjects() {
  const small = newProject({ assets: [{ module: 'pv' }, { module: 'pem' }], responsible: 'Ana', contrato: 'C-17' });
  const full = approved(small);
  full.records[0].evidenceFiles = [evidenceFile(30)];
  full.findings = [{ id: 'f1', recordId: full.records[0].id, title: 'Cable', severity: 'minor', state: 'closed', action: 'a',
    verification: 'v', verifiedBy: 'b', verificationDate: '2026-10-20' }, { id: 'f2', recordId: '', title: 'General', severity: 'major', state: 'open' }];
  full.audit = [{ id: 'a1', at: '2026-10-20T10:00:00.000Z', message: 'Guardado.', actor: 'Ana' }];
  return [small, full];
}

// Every object or list inside the value, grouped by depth, so that a mutation
// reaches the project's own members as often as the members of a record.
function containersByDepth(value) {
  const levels = [];
  const seen = new Set();
  const walk = (node, depth) => {
    if (node === null || typeof node !== 'object' || seen.has(node)) return;
    seen.add(node);
    (levels[depth] ||= []).push(node);
    for (const key of Object.keys(node)) walk(node[key], depth + 1);
  };
  walk(value, 0);
  return levels;
}

// Whether the value holds something no JSON text can: a cycle, a value of another
// kind, a non-finite number, or a member name that reaches a prototype.
function holdsHazard(value, ancestors = []) {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return false;
  if (typeof value === 'number') return !Number.isFinite(value);
  if (typeof value !== 'object' || value instanceof Date || value instanceof Map || ancestors.includes(value)) return true;
  if (Array.isArray(value)) return Array.from(value, (item) => holdsHazard(item, [...ancestors, value])).includes(true);
  return Object.keys(value).some((key) => ['__proto__', 'constructor', 'prototype'].includes(key)
    || holdsHazard(value[key], [...ancestors, value]));
}

function mutate(project, next) {
  const pick = (list) => list[Math.floor(next() * list.length)];
  const levels = containersByDepth(project);
  const targets = levels.flat();
  const target = pick(pick(levels));
  const keys = Object.keys(target);
  const key = keys.length > 0 && next() < 0.8 ? pick(keys) : (Array.isArray(target) ? String(target.length) : 'extra');
  const odd = [null, 0, -1, 1.5, '', '   ', 'x', true, false, [], {}, [null], Number.NaN, -Infinity, undefined, () => 1,
    Symbol('s'), 10n, new Date(0), new Map(), '2024-02-30', 'data:;base64,@@', 2 ** 53, -0, 'toString', 'constructor'];
  const kind = Math.floor(next() * 8);
  if (kind === 0) delete target[key];
  else if (kind <= 3) target[key] = pick(odd);
  else if (kind === 4) target[key] = next() < 0.5 ? 'x'.repeat(100000) : new Array(3000).fill(next() < 0.5 ? 0 : 'v');
  else if (kind === 5) target[key] = deep(30 + Math.floor(next() * 20));
  else if (kind === 6) Object.defineProperty(target, pick(['__proto__', 'constructor', 'prototype']), { value: { admin: true }, enumerable: true, writable: true, configurable: true });
  else target[key] = pick(targets); // often a cycle, sometimes only a shared object
}

function assertVerdict(result) {
  assert.equal(typeof result.valid, 'boolean');
  assert.ok(Array.isArray(result.errors) && result.errors.every((error) => typeof error === 'string' && error.length > 0));
  if (result.valid) {
    assert.deepEqual(Object.keys(result).sort(), ['errors', 'project', 'valid']);
    assert.equal(result.errors.length, 0);
    assert.equal(validateImport(JSON.stringify(result.project)).valid, true);
  } else {
    assert.deepEqual(Object.keys(result).sort(), ['errors', 'valid']);
    assert.ok(result.errors.length > 0);
    assert.equal(new Set(result.errors).size, result.errors.length);
  }
}

// Runs an operation: it returns, or refuses with a model error, and leaves its arguments as they were.
function runs(operation, args) {
  const before = snapshot(args);
  let result;
  try {
    result = operation(...args);
  } catch (error) {
    assert.ok(error instanceof ModelError, `${operation.name} raised ${error && error.stack}`);
  }
  assert.deepStrictEqual(args, before, `${operation.name} changed its arguments`);
  return result;
}

const isSentenceList = (list) => Array.isArray(list) && list.every((item) => typeof item === 'string' && item.length > 0);

test('validateImport returns a well-formed verdict for mutated projects and never changes them', () => {
  const next = random(20261020);
  const bases = baseProjects();
  let refusedCount = 0;
  for (let round = 0; round < 200; round += 1) {
    const project = structuredClone(bases[round % bases.length]);
    const mutations = 1 + Math.floor(next() * 3);
    for (let i = 0; i < mutations; i += 1) mutate(project, next);
    const before = snapshot(project);
    const result = validateImport(project);
    assertVerdict(result);
    if (holdsHazard(project)) assert.equal(result.valid, false, `round ${round}`);
    assert.deepStrictEqual(project, before);
    if (!result.valid) refusedCount += 1;
    let text;
    try {
      text = JSON.stringify(project);
    } catch {
      text = undefined;
    }
    if (typeof text === 'string') {
      assertVerdict(validateImport(text));
      assertVerdict(validateImport(text.slice(0, Math.floor(next() * text.length))));
    }
  }
  assert.ok(refusedCount > 100, `only ${refusedCount} mutations were refused`);
});

test('operations on mutated projects refuse only with model errors and never change their arguments', () => {
  const next = random(4242);
  const bases = baseProjects();
  const patches = [{}, { status: 'pass' }, { status: 'na', naReason: 'x' }, { measurement: { value: '3' } }, { notes: 5 },
    { evidenceFiles: [evidenceFile(12)] }, { date: '2026-10-20' }, { measurement: { criterion: null } }];
  for (let round = 0; round < 120; round += 1) {
    const project = structuredClone(bases[round % bases.length]);
    for (let i = 0; i < 1 + Math.floor(next() * 2); i += 1) mutate(project, next);
    const records = Array.isArray(project.records) ? project.records : [];
    const record = records[Math.floor(next() * records.length)];
    const recordId = record && typeof record === 'object' ? record.id : 'x';
    for (const operation of [getProgress, evidenceInspection, activeRecords, migrateProject]) runs(operation, [project]);
    // The gate copies nothing and always answers; the punch list deep-copies records and may refuse a cycle.
    const gate = runs(getGate, [project]);
    assert.ok(isSentenceList(gate.reasons) && gate.issues.every((issue) => isSentenceList(issue.reasons)));
    const closure = runs(canCloseProject, [project]);
    if (closure) assert.ok(isSentenceList(closure.reasons));
    const punchList = runs(getPunchList, [project]);
    if (punchList) assert.ok(punchList.every((entry) => isSentenceList(entry.reasons) && ISSUE_TYPES.includes(entry.issueType)));
    runs(assetFor, [project, record]);
    runs(recordIssues, [project, record]);
    runs(updateRecord, [project, recordId, patches[round % patches.length]]);
    runs(createAsset, [project, 'ems', { name: 'EMS nuevo' }, CHECKLISTS]);
    runs(applyCommitRules, [project, 'Cambio']);
    const base = bases[round % bases.length];
    runs(combineProjects, [project, base]);
    runs(combineProjects, [base, project]);
  }
});
