// Which save of the desktop host the browser copy is based on: the save time
// of the host's file that the copy continues. A copy based on the host's
// current file may go to the host on the next start; any other copy fell
// behind or went its own way and is never sent without the user choosing it.
// '' marks a copy based on no known host save; no record at all means a copy
// written by an older page, which said nothing of its base.
import { STORE_KEY, HOST_BASE_KEY } from './keys.js';

export function hostBase() {
  try {
    return window.localStorage.getItem(HOST_BASE_KEY) ?? undefined;
  } catch {
    return '';
  }
}

export function keepHostBase(savedAt) {
  try {
    window.localStorage.setItem(HOST_BASE_KEY, typeof savedAt === 'string' ? savedAt : '');
  } catch {
    // A full storage leaves the record as it was: that is only safe for a
    // copy that fell behind when its record can say so.
    if (savedAt === '') forgetCopy();
  }
}

// The copy fell behind and the storage has no room to record that: it goes,
// since everything in it already reached the host, which keeps a backup too.
function forgetCopy() {
  try {
    window.localStorage.removeItem(STORE_KEY);
  } catch {
    // Nothing else can be done with a storage that refuses even this.
  }
}
