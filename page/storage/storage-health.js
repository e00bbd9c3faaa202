// How safe the browser's copy of the workspace is, measured rather than
// assumed: whether the browser granted persistent storage (without it, it may
// evict the site's data when space runs short), and how full this origin's two
// stores are: local storage, which holds the workspace text, and the page's
// database, which holds the evidence. Browser mode only: on the desktop the
// host's files hold both.
import { store, desktopMode, scheduleRender } from '../state.js';

// Chromium's limit for local storage: 5,242,880 UTF-16 code units per origin,
// keys included. It is not probed: filling the space to find its end would
// make a save in another tab fail meanwhile.
const LOCAL_STORAGE_UNITS = 5_242_880;

let persistenceAsked = false;

// Asked once, at the first save: browsers grant it more readily to a site the
// user has worked in.
export async function askForPersistence() {
  if (desktopMode || persistenceAsked || !globalThis.navigator?.storage?.persist) return;
  persistenceAsked = true;
  try {
    const already = await navigator.storage.persisted();
    store.storagePersisted = already || await navigator.storage.persist();
  } catch {
    store.storagePersisted = false;
  }
  scheduleRender();
}

// Code units held by local storage for this origin besides the workspace copy,
// counted once; the copy's own size is known after every save.
let otherUnits = 0;

// Code units held by local storage for this origin (keys and values).
function usedUnits(storage) {
  let used = 0;
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    used += key.length + (storage.getItem(key) ?? '').length;
  }
  return used;
}

// The browser's own estimate of the database's space; a browser without one
// leaves it unmeasured. Gives whether the figures changed.
async function estimateContentSpace() {
  if (!globalThis.navigator?.storage?.estimate) return false;
  try {
    const { usage = 0, quota = 0 } = await navigator.storage.estimate();
    const changed = usage !== store.contentUsed || quota !== store.contentQuota;
    store.contentUsed = usage;
    store.contentQuota = quota;
    return changed;
  } catch {
    return false; // unmeasured: the label leaves that line out
  }
}

// Measures both stores once, some time after the page has settled.
export async function measureStorage(storeKey) {
  if (desktopMode) return;
  try {
    const storage = window.localStorage;
    const used = usedUnits(storage);
    const copy = storage.getItem(storeKey);
    otherUnits = used - (copy === null ? 0 : storeKey.length + copy.length);
    store.storageQuota = LOCAL_STORAGE_UNITS;
    store.storageUsed = used;
  } catch {
    // Storage that cannot be read shows its own notice.
  }
  await estimateContentSpace();
  scheduleRender();
}

let estimating = null;

// After a browser-mode save of `text` under `storeKey`: the text's share is
// known at once, the database's is asked for again (one question at a time).
export function afterBrowserSave(storeKey, text) {
  if (desktopMode) return;
  askForPersistence();
  if (store.storageQuota) store.storageUsed = otherUnits + storeKey.length + text.length;
  if (store.contentQuota && !estimating) {
    estimating = estimateContentSpace().then((changed) => { if (changed) scheduleRender(); })
      .finally(() => { estimating = null; });
  }
}
