// The acceptance criterion of a measurement record as one line of text, the same
// on the printed report and in the CSV table. Limits are written as stored, never
// formatted for the locale, so the line shows exactly what was recorded; a
// number stored in exponent form is written out in plain decimal form.
import { isObject, hasText, provided } from '../model/index.js';
import { plainNumber } from './helpers.js';

export function measurementCriterionText(record) {
  const criterion = isObject(record) && isObject(record.measurement) ? record.measurement.criterion : undefined;
  if (!isObject(criterion)) return 'Sin definir';
  if (criterion.type === 'numeric') {
    const lower = provided(criterion.min) ? `mín. ${plainNumber(criterion.min)}` : 'sin mínimo';
    const upper = provided(criterion.max) ? `máx. ${plainNumber(criterion.max)}` : 'sin máximo';
    const reference = hasText(criterion.reference) ? ` · ${criterion.reference}` : '';
    return `${lower} / ${upper}${reference}`;
  }
  return hasText(criterion.text) ? criterion.text : 'Sin definir';
}
