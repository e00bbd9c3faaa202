import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  isObject, hasText, provided, numberValue, validDate, clone, uid, now, normalizeModule, checklistRows, ModelError,
} from '../../page/model/index.js';

test('numberValue reads numbers and text typed by people', () => {
  const cases = [
    ['12,5', 12.5], ['-.5', -0.5], ['5.', 5], ['1.5E-2', 0.015], [' 7 ', 7], ['+3', 3], ['0', 0], [0, 0], [42.5, 42.5],
    ['1.000,5', null], ['1,000,5', null], ['1 000', null], ['0x10', null], ['Infinity', null], ['12 V', null],
    ['1e400', null], ['', null], ['   ', null], ['.', null], ['-', null], ['1e', null], [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null], [null, null], [undefined, null], [true, null], [[5], null], [{}, null],
  ];
  for (const [input, expected] of cases) assert.equal(numberValue(input), expected, `numberValue(${JSON.stringify(input)})`);
});

test('validDate accepts real calendar days with an optional readable time', () => {
  const cases = [
    ['2024-02-29', true], ['2024-02-29T10:30', true], ['2025-06-01T08:30', true], ['2026-10-20T12:00:00.000Z', true],
    [' 2024-02-29 ', true], ['2000-02-29', true], ['2024-12-31', true],
    ['2023-02-29', false], ['1900-02-29', false], ['2024-13-01', false], ['2024-00-10', false], ['2024-04-31', false],
    ['2024-02-30', false], ['29/02/2024', false], ['2024-02-29Tmorning', false], ['2024-02-29T25:00', false],
    ['2024-2-9', false], ['', false], ['   ', false], [null, false], [20240229, false], [new Date(), false],
  ];
  for (const [input, expected] of cases) assert.equal(validDate(input), expected, `validDate(${JSON.stringify(input)})`);
});

test('provided, hasText and isObject tell values apart', () => {
  const cases = [
    // value, provided, hasText, isObject
    ['0', true, true, false], [0, true, false, false], [false, true, false, false], ['', false, false, false],
    ['   ', false, false, false], [null, false, false, false], [undefined, false, false, false],
    ['texto', true, true, false], [{}, true, false, true], [Object.create(null), true, false, true],
    [[], true, false, false], [new Date(), true, false, false], [new Map(), true, false, false],
  ];
  cases.forEach(([value, isProvided, text, object], row) => {
    assert.equal(provided(value), isProvided, `provided, row ${row}`);
    assert.equal(hasText(value), text, `hasText, row ${row}`);
    assert.equal(isObject(value), object, `isObject, row ${row}`);
  });
});

test('clone gives exactly what a JSON round trip gives', () => {
  const values = [
    { a: 1, b: undefined, c: () => 1, d: Symbol('x'), e: [undefined, () => 1, Number.NaN, -0], f: Number.POSITIVE_INFINITY },
    { when: new Date(Date.UTC(2026, 9, 20)), boxed: [new Number(3), new String('s'), new Boolean(false)], nested: { list: [[1], { x: null }] } },
    { toJSON: () => ({ replaced: true }) },
    { 2: 'b', 1: 'a', z: 'z', [Symbol('hidden')]: 1 },
    Object.assign(Object.create(null), { plain: 'sí' }),
    new Map([[1, 2]]),
    ['texto', 0, -0, null, true],
    'solo texto', 12, null,
  ];
  for (const value of values) assert.deepEqual(clone(value), JSON.parse(JSON.stringify(value)));
  const parsed = JSON.parse('{"__proto__":{"polluted":true},"ok":1}');
  const copy = clone(parsed);
  assert.deepEqual(Object.keys(copy), ['__proto__', 'ok']);
  assert.equal(Object.getPrototypeOf(copy), Object.prototype);
  assert.equal({}.polluted, undefined);
});

test('clone copies every object and list, and refuses what JSON cannot hold', () => {
  const shared = { x: 1 };
  const source = { a: shared, b: shared, list: [shared] };
  const copy = clone(source);
  copy.a.x = 2;
  assert.equal(source.a.x, 1);
  assert.notEqual(copy.a, copy.b); // shared references become separate copies, as in JSON
  const cyclic = { name: 'ciclo' };
  cyclic.self = { back: cyclic };
  const inList = [];
  inList.push(inList);
  let tooDeep = [];
  for (let i = 0; i < 200000; i += 1) tooDeep = [tooDeep];
  for (const bad of [cyclic, inList, undefined, () => 1, { n: 10n }, tooDeep]) {
    assert.throws(() => clone(bad), (error) => error instanceof ModelError && error.code === 'INVALID_JSON'
      && error.message === 'Los datos deben ser JSON válido y no contener referencias circulares.'
      && Array.isArray(error.details) && error.details.length === 0);
  }
});

test('uid and now give prefixed ids and UTC stamps with milliseconds', () => {
  assert.match(uid('record'), /^record-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
  assert.notEqual(uid('asset'), uid('asset'));
  assert.match(now(), /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
});

test('uid falls back to time, counter and random characters without a UUID source', (t) => {
  const descriptor = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
  Object.defineProperty(globalThis, 'crypto', { value: undefined, configurable: true });
  t.after(() => Object.defineProperty(globalThis, 'crypto', descriptor));
  const first = uid('project');
  const second = uid('project');
  assert.match(first, /^project-[0-9a-z]+-[0-9a-z]+-[0-9a-z]{1,8}$/);
  assert.equal(Number.parseInt(second.split('-')[2], 36), Number.parseInt(first.split('-')[2], 36) + 1);
});

test('normalizeModule and checklistRows accept only what the model knows', () => {
  assert.equal(normalizeModule('PV'), 'pv');
  assert.equal(normalizeModule('Inverter'), 'inverter');
  for (const bad of ['solar', '', null, 3]) {
    assert.throws(() => normalizeModule(bad), { code: 'INVALID_MODULE', message: 'El módulo no es reconocido.' });
  }
  const rows = [{ id: 'x' }];
  assert.equal(checklistRows(rows), rows);
  assert.throws(() => checklistRows({}), { code: 'INVALID_CHECKLISTS', message: 'Las listas de inspección deben ser un arreglo plano.' });
});
