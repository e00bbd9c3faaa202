// The checklist search field stores every keystroke in the filter at once and
// redraws the list only after typing pauses, with focus and caret restored.
import { ui } from '../state.js';
import { render } from './shell.js';

const SEARCH_DELAY_MS = 260;
let timer = null;

export function searchInput(field) {
  ui.filter.search = field.value;
  clearTimeout(timer);
  timer = setTimeout(redrawSearch, SEARCH_DELAY_MS);
}

function redrawSearch() {
  timer = null;
  const old = document.getElementById('filter-search');
  const focused = old !== null && document.activeElement === old;
  const caret = focused ? old.selectionStart : 0;
  render();
  const field = document.getElementById('filter-search');
  // Only give the focus back when the user was still typing in the field.
  if (!field || !focused) return;
  field.focus();
  field.setSelectionRange(caret, caret);
}
