// Pages of one browser sharing the browser copy. In browser mode every change
// is saved at once, so a tab holds nothing unsaved between changes: when another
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

// Stores `text` under `key` as this page's own copy. The stamp is taken
// first: that makes a text joined from kept pieces flat, once, and storage
// reads it as it is; taken after the write, it flattened the whole text a
// second time (some 50 ms on a plant's workspace).
export function writeOwnCopy(storage, key, text) {
  const stamp = stampOf(text);
  storage.setItem(key, text);
  lastSeen = stamp;
}

// Whether the stored copy is the one this page last read or wrote.
export const seenByThisPage = (storedText) => stampOf(storedText ?? '') === lastSeen;

export function overtakenError(message) {
  const error = new Error(message);
  error.overtaken = true;
  return error;
}

let adopt = () => {};
// What another writer of the copy means here; gives the error that refuses the save.
let otherWriter = (text) => {
  adopt(text);
  return overtakenError(OVERTAKEN);
};

// Raises when the stored copy is not the one this page last read or wrote. A
// copy that is gone (the site's data cleared) was not written by another page.
export function assertNotOvertaken(storedText) {
  if (storedText === null || seenByThisPage(storedText)) return;
  throw otherWriter(storedText);
}

// On the desktop host the copy is shared by every window of this browser. A
// window cannot take another's copy as its own (it does not know which save of
// the host's file that copy continues), so it is told instead: `handler`
// receives the other copy and gives the error that refuses the save.
export function watchOtherWindows(handler) {
  if (desktopMode) otherWriter = handler;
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
  // An event can arrive after this tab has written over the copy it reports
  // (a tab that loads persists the copy it upgraded): only the copy still
  // stored is taken.
  window.addEventListener('storage', (event) => {
    if (event.key !== storageKey || event.newValue === null) return;
    if (window.localStorage.getItem(storageKey) === event.newValue) adopt(event.newValue);
  });
}
