// Form controls of the record and finding dialogs beyond the single-line
// `field`: multi-line text and choice lists. Values are escaped here; labels
// and extra attributes are markup given by the caller.
import { esc } from '../views/helpers.js';

export function textArea(label, name, value = '', extra = '', classes = '') {
  return `<label${classes ? ` class="${classes}"` : ''}>${label}<textarea name="${name}"${extra ? ` ${extra}` : ''}>${esc(value)}</textarea></label>`;
}

// options: [value, text] pairs; the option whose value equals `selected` is chosen.
export function selectField(label, name, options, selected, extra = '', classes = '') {
  const list = options.map(([value, text]) => `<option value="${esc(value)}"${value === selected ? ' selected' : ''}>${esc(text)}</option>`).join('');
  return `<label${classes ? ` class="${classes}"` : ''}>${label}<select name="${name}"${extra ? ` ${extra}` : ''}>${list}</select></label>`;
}
