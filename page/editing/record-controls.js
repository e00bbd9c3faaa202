// Form controls of the record and finding dialogs beyond the single-line
// `field`: multi-line text and choice lists, and how stored dates and numbers
// are shown in a field and kept when the field is saved untouched. Values are
// escaped here; labels and extra attributes are markup given by the caller.
import { esc, plainNumber } from '../views/helpers.js';

const DATE_START = /^\d{4}-\d{2}-\d{2}/;

export function textArea(label, name, value = '', extra = '', classes = '') {
  return `<label${classes ? ` class="${classes}"` : ''}>${label}<textarea name="${name}"${extra ? ` ${extra}` : ''}>${esc(value)}</textarea></label>`;
}

// options: [value, text] pairs; the option whose value equals `selected` is chosen.
export function selectField(label, name, options, selected, extra = '', classes = '') {
  const list = options.map(([value, text]) => `<option value="${esc(value)}"${value === selected ? ' selected' : ''}>${esc(text)}</option>`).join('');
  return `<label${classes ? ` class="${classes}"` : ''}>${label}<select name="${name}"${extra ? ` ${extra}` : ''}>${list}</select></label>`;
}

// A stored date, or date and time, as the YYYY-MM-DD value of a date field;
// empty when it holds no such date.
export function shownDate(value) {
  const text = typeof value === 'string' ? value.trim() : '';
  return DATE_START.test(text) ? text.slice(0, 10) : '';
}

// A stored number or text as the text of a field: numbers in plain decimal
// form with a decimal comma, so that none reads as a thousands group.
export function shownNumber(value) {
  if (typeof value === 'number') return plainNumber(value).replace('.', ',');
  return value === undefined || value === null ? '' : String(value).trim();
}

// What a field saves: the stored value itself, exactly as stored (a date with
// its time, a limit written 0,5, a number), while the field still shows what
// the form put in it; otherwise the submitted text.
export function keptValue(submitted, stored, shown) {
  return shown !== '' && submitted === shown ? stored : submitted;
}
