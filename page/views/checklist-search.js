// The checklist search field stores every keystroke in the filter at once and
// redraws the list only after typing pauses; the redraw keeps the field's
// focus and caret when the user is still in it.
import { ui, changeUi, scheduleRender } from '../state.js';

const SEARCH_DELAY_MS = 260;
let timer = null;

export function searchInput(field) {
  changeUi({ filter: { ...ui.filter, search: field.value } }, { redraw: false });
  clearTimeout(timer);
  timer = setTimeout(scheduleRender, SEARCH_DELAY_MS);
}
