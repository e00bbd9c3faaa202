// Numbers and dates in the record and finding forms (browser mode): a value
// written "1.500" is refused because it may be 1.5 or 1500, and a form saved
// without touching a field keeps that field's stored value exactly, also where
// the field cannot show it whole (a limit written 0,5, a date with a time).
import { test, before, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createProject, updateRecord } from '../../page/model/index.js';
import { CHECKLISTS } from '../../page/catalogue/index.js';
import {
  browserSession, workspaceOf, openRecord, fillRecord, fillFinding, goTo, submitAccepted, submitRefused,
} from './records-support.mjs';
import { activeOf, storedText, storedWorkspace } from '../support/app.mjs';
import { expectRefusals } from './refusals.mjs';

let session;
let page;
let measured;
let seeded;

const APPROVAL = { responsible: 'Ana Soto', date: '2026-01-10', evidenceNote: 'Medido con multímetro calibrado.' };
const FINDING_DATES = { dueDate: '2026-02-01T10:00:00.000Z', verificationDate: '2026-01-20T16:45' };

function criterion(min, max) {
  return { type: 'numeric', ...(min === undefined ? {} : { min }), ...(max === undefined ? {} : { max }), reference: 'Protocolo P-01' };
}

before(async () => {
  let p = createProject({ name: 'Planta Chañaral', responsible: 'Ana Soto', readinessRevision: 2 }, CHECKLISTS);
  measured = p.records.filter((r) => r.kind === 'measurement' && r.stage === 'cold' && r.module === 'pv').slice(0, 4);
  const [comma, exponent, legacy, , ] = measured;
  p = updateRecord(p, comma.id, {
    status: 'fail', ...APPROVAL, date: '2026-01-10T08:30', measurement: { value: 0.75, unit: 'MΩ', criterion: criterion('0,5', 1) },
  });
  p = updateRecord(p, exponent.id, {
    status: 'fail', ...APPROVAL, measurement: { value: '3', unit: 'A', criterion: criterion(0.0000001, 1e21) },
  });
  // Approved before such numbers were refused: 1.5 against a maximum of 1000 V.
  p = updateRecord(p, legacy.id, {
    status: 'pass', ...APPROVAL, measurement: { value: '1.500', unit: 'V', criterion: criterion(undefined, 1000) },
  });
  p.findings = [{
    id: 'hallazgo-fechas', recordId: comma.id, title: 'Aislación baja', description: 'Bajo el mínimo.', severity: 'major',
    state: 'correction', owner: 'Pedro Díaz', action: 'Se cambió el conector.', verification: '', verifiedBy: '', ...FINDING_DATES,
  }];
  seeded = workspaceOf(p);
});

beforeEach(async () => {
  session = await browserSession(seeded);
  page = session.page;
});

afterEach(() => session?.close());

async function stored(record) {
  return activeOf(await storedWorkspace(page)).records.find((r) => r.id === record.id);
}

test('a workspace holding an approved "1.500" still opens, and its form asks for an unambiguous number', async () => {
  const legacy = measured[2];
  assert.equal((await stored(legacy)).status, 'pass', 'the stored approval was kept, not set aside for recovery');
  const before = await storedText(page);
  await openRecord(page, legacy);
  assert.equal(await page.inputValue('#modal-form [name=value]'), '1.500');
  assert.equal(await submitRefused(page), '«1.500» en Valor medido es ambiguo: escribe 1500 si son miles, o 1,500 con coma decimal.');
  assert.equal(await storedText(page), before);
  await page.keyboard.press('Escape');
});

test('numbers with a point and three digits are refused whatever the status; the others are stored as read', async () => {
  const record = measured[3];
  const numeric = { unit: 'V', criterionType: 'numeric', criterionReference: 'Protocolo P-01', ...APPROVAL, min: '', max: '' };
  const refused = [
    [{ status: 'pass', value: '1.500', max: '1000' }, '«1.500» en Valor medido es ambiguo: escribe 1500 si son miles, o 1,500 con coma decimal.'],
    [{ status: 'fail', value: '-1.500', max: '1000' }, '«-1.500» en Valor medido es ambiguo: escribe -1500 si son miles, o -1,500 con coma decimal.'],
    [{ status: 'pending', value: ' 12.345 ', max: '1000' }, '«12.345» en Valor medido es ambiguo: escribe 12345 si son miles, o 12,345 con coma decimal.'],
    [{ status: 'pass', value: '800', max: '1.000' }, '«1.000» en Máximo es ambiguo: escribe 1000 si son miles, o 1,000 con coma decimal.'],
    [{ status: 'fail', value: '800', min: '-2.000' }, '«-2.000» en Mínimo es ambiguo: escribe -2000 si son miles, o -2,000 con coma decimal.'],
    [{ status: 'fail', value: '800', max: 'mil' }, 'Máximo debe ser un número, por ejemplo 0,5 o 1500.'],
    [{ status: 'pass', value: '1500', max: '1000' }, 'El valor está fuera de los límites definidos.'],
  ];
  const open = `#main-content .check-row[data-id="${record.id}"]`;
  await expectRefusals(page, refused.map(([values, message], index) => ({
    view: record.stage, open, values: { ...numeric, ...values }, message, typed: index === 0,
  })));

  // value, min, max as typed → the stored measurement's value and limits.
  const accepted = [
    [['1500', '', '2000'], ['1500', undefined, 2000]],
    [['1,5', '0,5', '1.5'], ['1,5', 0.5, 1.5]],
    [['0.125', '0.100', '1500,0'], ['0.125', 0.1, 1500]],
    [['1e3', '-2000', '1.0000e3'], ['1e3', -2000, 1000]],
  ];
  for (const [[value, min, max], [storedValue, storedMin, storedMax]] of accepted) {
    await openRecord(page, record);
    await fillRecord(page, { ...numeric, status: 'pass', value, min, max });
    await submitAccepted(page);
    const { measurement } = await stored(record);
    assert.deepEqual([measurement.value, measurement.criterion.min, measurement.criterion.max], [storedValue, storedMin, storedMax], value);
  }
});

test('a record form saved untouched keeps limits, values and dates exactly as stored', async () => {
  const [comma, exponent] = measured;
  for (const [record, shown] of [
    [comma, { value: '0,75', min: '0,5', max: '1', date: '2026-01-10' }],
    [exponent, { value: '3', min: '0,0000001', max: '1000000000000000000000', date: '2026-01-10' }],
  ]) {
    const before = await stored(record);
    await openRecord(page, record);
    for (const [name, text] of Object.entries(shown)) {
      assert.equal(await page.inputValue(`#modal-form [name=${name}]`), text, `${record.id} ${name}`);
    }
    await submitAccepted(page);
    const after = await stored(record);
    assert.deepEqual([after.measurement, after.date], [before.measurement, before.date]);
  }

  // A limit that is changed is stored as the number it reads as.
  await openRecord(page, comma);
  await fillRecord(page, { min: '0,6' });
  await submitAccepted(page);
  assert.deepEqual((await stored(comma)).measurement.criterion, criterion(0.6, 1));
});

test('a finding form saved untouched keeps dates stored with a time; a changed day is stored as typed', async () => {
  await goTo(page, 'findings');
  const open = async () => {
    await page.click('.finding-card [data-action=edit-finding][data-id="hallazgo-fechas"]');
    await page.waitForSelector('#modal-form[data-form=finding]');
  };
  const finding = async () => activeOf(await storedWorkspace(page)).findings.find((f) => f.id === 'hallazgo-fechas');
  await open();
  assert.deepEqual([await page.inputValue('[name=dueDate]'), await page.inputValue('[name=verificationDate]')],
    ['2026-02-01', '2026-01-20']);
  await submitAccepted(page);
  const kept = await finding();
  assert.deepEqual([kept.dueDate, kept.verificationDate], [FINDING_DATES.dueDate, FINDING_DATES.verificationDate]);

  await open();
  await fillFinding(page, { dueDate: '2026-02-03' });
  await submitAccepted(page);
  const changed = await finding();
  assert.deepEqual([changed.dueDate, changed.verificationDate], ['2026-02-03', FINDING_DATES.verificationDate]);
});
