// Two tabs of one browser on the same workspace (browser mode). Every change is
// saved at once, so a tab holds nothing unsaved between changes: when another
// tab saves, this one takes that copy as its own and draws it. A save that
// races the other tab's (made before the news arrived) finds the stored copy
// changed, is refused, and the tab takes the other copy; the refused change is
// still in its open form, to be saved again on top.
import { store, desktopMode, scheduleRender } from '../state.js';

const OVERTAKEN = 'Otra pestaña de este navegador guardó cambios en estos proyectos. Se cargaron esos cambios; revisa y vuelve a guardar.';

// A stored copy is told apart by its length and its end, which holds its save
// time: reading the whole text back on every save would cost far more.
const stampOf = (text) => `${text.length}:${text.slice(-64)}`;
let lastSeen = stampOf('');

export function noteWritten(text) {
  lastSeen = stampOf(text);
}

let adopt = () => {};

// Raises when the stored copy is not the one this tab last read or wrote. A
// copy that is gone (the site's data cleared) was not written by another tab.
export function assertNotOvertaken(storedText) {
  if (storedText === null || stampOf(storedText) === lastSeen) return;
  adopt(storedText);
  const error = new Error(OVERTAKEN);
  error.overtaken = true;
  throw error;
}

// Follows the saves of other tabs; `read` turns stored text into a workspace.
export function followOtherTabs(storageKey, read) {
  if (desktopMode) return;
  adopt = (text) => {
    let workspace;
    try {
      workspace = read(text);
    } catch {
      return; // an unusable copy is not taken; the next save reports the clash
    }
    // The tab stays on the project it shows, if the other copy still has it.
    const shown = store.workspace?.activeId;
    const activeId = workspace.projects.some((p) => p.id === shown) ? shown : workspace.projects[0]?.id;
    if (activeId === undefined) return;
    store.workspace = { ...workspace, activeId };
    noteWritten(text);
    scheduleRender();
  };
  window.addEventListener('storage', (event) => {
    if (event.key === storageKey && event.newValue !== null) adopt(event.newValue);
  });
}
