// Judgement of a measurement against the acceptance criterion written for it.
// Numbers are compared only with limits somebody wrote down; a qualitative
// criterion is never accepted automatically.
import { ambiguousNumberText, hasText, isObject, numberValue, provided } from './rules.js';

const AMBIGUOUS_REASON = 'Un número escrito con punto y tres cifras (como 1.500) puede ser 1,5 o 1500; '
  + 'el responsable debe revisarlo y escribirlo sin punto o con coma decimal.';

const GENERIC_PHRASES = (() => {
  const documents = ['fabricante', 'manual', 'proyecto', 'diseño', 'diseno'];
  const phrases = ['pendiente', 'por definir', 'n/a', 'na', 'ok', 'manufacturer', 'per manufacturer',
    'according to manufacturer', 'according to the manufacturer'];
  for (const document of documents) {
    for (const lead of ['según ', 'segun ', 'según el ', 'segun el ', 'conforme al ', 'conforme a ']) {
      phrases.push(lead + document);
    }
  }
  return new Set(phrases);
})();

// Whether the text of a text criterion says something specific, rather than a
// placeholder or a bare reference to the manufacturer or the project.
export function definedTextCriterion(text) {
  if (!hasText(text)) return false;
  return !GENERIC_PHRASES.has(text.trim().replace(/[.!]+$/, '').toLowerCase());
}

function verdict(valid, reason) {
  return { valid, passed: null, reason };
}

function evaluateText(measurement) {
  if (!definedTextCriterion(measurement.criterion.text)) {
    return verdict(false, 'Defina el criterio específico; una referencia genérica al fabricante no basta.');
  }
  const value = measurement.value;
  if (!(typeof value === 'number' && Number.isFinite(value)) && !hasText(value)) {
    return verdict(false, 'Ingrese un valor medido válido.');
  }
  return verdict(true, 'El responsable debe comparar la observación con el criterio cualitativo.');
}

function evaluateNumeric(measurement) {
  const { min: minText, max: maxText } = measurement.criterion;
  const hasMin = provided(minText);
  const hasMax = provided(maxText);
  if (!hasMin && !hasMax) return verdict(false, 'Defina al menos un límite mínimo o máximo específico.');
  const min = hasMin ? numberValue(minText) : null;
  const max = hasMax ? numberValue(maxText) : null;
  const unreadable = (text, read) => provided(text) && read === null && !ambiguousNumberText(text);
  if (unreadable(minText, min) || unreadable(maxText, max) || (min !== null && max !== null && min > max)) {
    return verdict(false, 'Los límites deben ser números finitos y el mínimo no puede superar el máximo.');
  }
  const value = numberValue(measurement.value);
  if (unreadable(measurement.value, value)) {
    return verdict(false, 'El criterio numérico requiere un valor medido numérico y finito.');
  }
  // "1.500" may be 1.5 or 1500: never judged automatically, like a text
  // criterion. Approvals stored before such text was refused stay readable.
  if ([minText, maxText, measurement.value].some(ambiguousNumberText)) return verdict(true, AMBIGUOUS_REASON);
  const passed = (min === null || value >= min) && (max === null || value <= max);
  return {
    valid: true,
    passed,
    reason: passed ? 'El valor está dentro de los límites definidos.' : 'El valor está fuera de los límites definidos.',
    value,
    min,
    max,
  };
}

export function evaluateMeasurement(record) {
  const subject = isObject(record) ? record : {};
  const measurement = subject.measurement;
  if (subject.kind !== 'measurement' && !isObject(measurement)) {
    return verdict(true, 'Esta tarea no requiere una medición.');
  }
  if (!isObject(measurement)) return verdict(false, 'Falta la medición.');
  if (!provided(measurement.value)) return verdict(false, 'Ingrese el valor medido; cero es un valor válido.');
  if (!hasText(measurement.unit)) return verdict(false, 'Defina la unidad de la medición.');
  const criterion = measurement.criterion;
  if (!isObject(criterion) || (criterion.type !== 'numeric' && criterion.type !== 'text')) {
    return verdict(false, 'Defina un criterio de aceptación específico.');
  }
  return criterion.type === 'text' ? evaluateText(measurement) : evaluateNumeric(measurement);
}
