import { test } from 'node:test';
import assert from 'node:assert/strict';
import { evaluateMeasurement, definedTextCriterion } from '../../page/model/index.js';

const numeric = (min, max) => ({ type: 'numeric', ...(min === undefined ? {} : { min }), ...(max === undefined ? {} : { max }), reference: 'Plano E-01' });
const text = (value) => ({ type: 'text', text: value });
const measured = (value, unit, criterion) => ({ kind: 'measurement', measurement: { value, unit, criterion } });

test('measurements are judged by the first rule that applies, in order', () => {
  const cases = [
    // step 1: nothing to measure
    [{ kind: 'check', measurement: null }, true, null, 'Esta tarea no requiere una medición.'],
    [undefined, true, null, 'Esta tarea no requiere una medición.'],
    // step 2
    [{ kind: 'measurement', measurement: null }, false, null, 'Falta la medición.'],
    // step 3: the value comes first, even when unit and criterion are missing
    [measured('', undefined, undefined), false, null, 'Ingrese el valor medido; cero es un valor válido.'],
    [measured('  ', 'V', numeric(1)), false, null, 'Ingrese el valor medido; cero es un valor válido.'],
    [measured(null, 'V', numeric(1)), false, null, 'Ingrese el valor medido; cero es un valor válido.'],
    // step 4
    [measured(5, ' ', numeric(1)), false, null, 'Defina la unidad de la medición.'],
    // step 5
    [measured(5, 'V', null), false, null, 'Defina un criterio de aceptación específico.'],
    [measured(5, 'V', { type: 'rango', min: 1 }), false, null, 'Defina un criterio de aceptación específico.'],
    // steps 6 to 8: text criteria are never judged automatically
    [measured('Sin daños', 'visual', text('Según fabricante.')), false, null, 'Defina el criterio específico; una referencia genérica al fabricante no basta.'],
    [measured(true, 'visual', text('Sin fisuras ni corrosión')), false, null, 'Ingrese un valor medido válido.'],
    [measured('Sin daños', 'visual', text('Sin fisuras ni corrosión')), true, null, 'El responsable debe comparar la observación con el criterio cualitativo.'],
    [measured(0, 'mm', text('Holgura nula')), true, null, 'El responsable debe comparar la observación con el criterio cualitativo.'],
    // step 9: limits come before the value
    [measured('abc', 'V', numeric()), false, null, 'Defina al menos un límite mínimo o máximo específico.'],
    [measured(5, 'V', numeric('', ' ')), false, null, 'Defina al menos un límite mínimo o máximo específico.'],
    // step 10
    [measured(5, 'V', numeric(20, 10)), false, null, 'Los límites deben ser números finitos y el mínimo no puede superar el máximo.'],
    [measured('x', 'V', numeric('abc', 10)), false, null, 'Los límites deben ser números finitos y el mínimo no puede superar el máximo.'],
    // step 11
    [measured('12 V', 'V', numeric(10, 15)), false, null, 'El criterio numérico requiere un valor medido numérico y finito.'],
    // step 12: inclusive limits
    [measured(0, 'MΩ', numeric(0)), true, true, 'El valor está dentro de los límites definidos.'],
    [measured('0', 'A', numeric(undefined, 0.5)), true, true, 'El valor está dentro de los límites definidos.'],
    [measured('12,5', 'V', numeric(10, 15)), true, true, 'El valor está dentro de los límites definidos.'],
    [measured(5, 'V', numeric(5, 5)), true, true, 'El valor está dentro de los límites definidos.'],
    [measured(-100, 'V', numeric('', 5)), true, true, 'El valor está dentro de los límites definidos.'],
    [measured(3, 'V', numeric(5)), true, false, 'El valor está fuera de los límites definidos.'],
    [measured('15,01', 'V', numeric('10', '15')), true, false, 'El valor está fuera de los límites definidos.'],
  ];
  cases.forEach(([record, valid, passed, reason], row) => {
    const result = evaluateMeasurement(record);
    assert.deepEqual({ valid: result.valid, passed: result.passed, reason: result.reason }, { valid, passed, reason }, `row ${row}`);
  });
});

test('a judged numeric result carries the value and limits as read', () => {
  assert.deepEqual(evaluateMeasurement(measured('0', 'A', numeric(undefined, 0.5))),
    { valid: true, passed: true, reason: 'El valor está dentro de los límites definidos.', value: 0, min: null, max: 0.5 });
  const { value, min, max } = evaluateMeasurement(measured('12,5', 'V', numeric('10', '0,2e2')));
  assert.deepEqual([value, min, max], [12.5, 10, 20]);
  assert.equal('value' in evaluateMeasurement(measured('Sin daños', 'visual', text('Sin fisuras'))), false);
});

test('definedTextCriterion refuses placeholders and bare references only', () => {
  const generic = ['pendiente', 'Por definir', 'N/A', 'na', 'OK!!', 'ok.', 'Según fabricante.', 'segun el manual', 'SEGÚN EL DISEÑO',
    'según diseno', 'Conforme al proyecto', 'conforme a manual', 'Manufacturer', 'per manufacturer', 'According to the manufacturer!',
    'according to manufacturer', '  según proyecto  ', '', '   ', null, 12];
  const specific = ['OK?', 'ok .', 'según  fabricante', 'según el fabricante: apriete 25 N·m', 'Manual IM-3, torque 12 N·m',
    'Sin fisuras ni corrosión', 'conforme al plano', 'según la norma'];
  for (const value of generic) assert.equal(definedTextCriterion(value), false, JSON.stringify(value));
  for (const value of specific) assert.equal(definedTextCriterion(value), true, JSON.stringify(value));
});

test('a point followed by exactly three digits is ambiguous and never judged automatically', async () => {
  const { ambiguousNumberText, numberValue } = await import('../../page/model/rules.js');
  // text, ambiguous, numberValue: "1.500" may be 1500 written the Chilean way or 1.5.
  const cases = [
    ['1.500', true, null], ['12.345', true, null], ['-1.500', true, null], ['-2.000', true, null], ['+999.999', true, null],
    [' 1.500 ', true, null],
    // A comma, a leading zero, another group size or an exponent leave no doubt.
    ['1,500', false, 1.5], ['1.500,5', false, null], ['1500', false, 1500], ['1.5', false, 1.5], ['1,5', false, 1.5],
    ['0.125', false, 0.125], ['-0.500', false, -0.5], ['1.5000', false, 1.5], ['1.50', false, 1.5], ['1234.567', false, 1234.567],
    ['1e3', false, 1000], ['1.500e2', false, 150], ['.500', false, 0.5], ['1.500.000', false, null], ['1.500 V', false, null],
    [1.5, false, 1.5], [12.345, false, 12.345],
  ];
  for (const [text, ambiguous, read] of cases) {
    const label = JSON.stringify(text);
    assert.equal(ambiguousNumberText(text), ambiguous, `ambiguousNumberText(${label})`);
    assert.equal(numberValue(text), read, `numberValue(${label})`);
    // Against a maximum of 1000 V an ambiguous value is neither passed nor failed;
    // every other value is judged as read, or refused when it reads as nothing.
    const judged = evaluateMeasurement(measured(text, 'V', numeric(undefined, 1000)));
    const expected = ambiguous ? [true, null] : read === null ? [false, null] : [true, read <= 1000];
    assert.deepEqual([judged.valid, judged.passed], expected, label);
  }
  // The same holds for limits: a criterion with "1.000" as its maximum judges nothing.
  for (const criterion of [numeric(undefined, '1.000'), numeric('1.000', undefined), numeric('-2.000', '1.000')]) {
    const judged = evaluateMeasurement(measured('1500', 'V', criterion));
    assert.deepEqual([judged.valid, judged.passed], [true, null], JSON.stringify(criterion));
    assert.match(judged.reason, /1\.500.*1,5 o 1500/);
  }
  // Unreadable limits and values are still refused first.
  assert.equal(evaluateMeasurement(measured('1.500', 'V', numeric('abc', 10))).valid, false);
  assert.equal(evaluateMeasurement(measured('12 V', 'V', numeric(undefined, '1.000'))).valid, false);
});
