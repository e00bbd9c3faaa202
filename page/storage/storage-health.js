// How safe the browser's copy of the workspace is, measured rather than
// assumed: whether the browser granted persistent storage (without it, it may
// evict the site's data when space runs short), and how full the storage space
// of this origin is. Browser mode only: on the desktop the host's file holds
// the workspace.
import { store, desktopMode, scheduleRender } from '../state.js';

const PROBE_KEY = 'vl-commissioning-v1.probe';
// Chromium's limit for local storage: 5,242,880 UTF-16 code units per origin,
// keys included. Other browsers differ, so it is only the first guess.
const KNOWN_QUOTA = 5_242_880;
const PROBE_STEP = 16 * 1024;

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
// measured once; the copy's own size is known after every save.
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

function fits(storage, units) {
  if (units <= 0) return true;
  try {
    storage.setItem(PROBE_KEY, 'x'.repeat(units));
    return true;
  } catch {
    return false;
  } finally {
    storage.removeItem(PROBE_KEY);
  }
}

// The free space, found by writing a probe: first the known limit, then a
// search in steps of PROBE_STEP code units. Each try is its own task, so the
// page stays responsive while it runs.
async function freeUnits(storage, used) {
  const pause = () => new Promise((resolve) => { setTimeout(resolve, 0); });
  const guess = KNOWN_QUOTA - used - PROBE_KEY.length;
  if (fits(storage, guess) && !fits(storage, guess + 1)) return guess;
  let low = 0;
  let high = PROBE_STEP;
  while (fits(storage, high)) {
    low = high;
    high *= 2;
    await pause();
  }
  while (high - low > PROBE_STEP) {
    const middle = Math.floor((low + high) / 2);
    if (fits(storage, middle)) low = middle;
    else high = middle;
    await pause();
  }
  return low;
}

// Measures the storage space once, some time after the page has settled.
export async function measureStorage(storeKey) {
  if (desktopMode) return;
  try {
    const storage = window.localStorage;
    const used = usedUnits(storage);
    const free = await freeUnits(storage, used);
    const copy = storage.getItem(storeKey);
    otherUnits = used - (copy === null ? 0 : storeKey.length + copy.length);
    store.storageQuota = used + free + PROBE_KEY.length;
    store.storageUsed = used;
    scheduleRender();
  } catch {
    // Storage that cannot be read or written shows its own notice.
  }
}

// After a browser-mode save of `text` under `storeKey`.
export function afterBrowserSave(storeKey, text) {
  if (desktopMode) return;
  askForPersistence();
  if (store.storageQuota) store.storageUsed = otherUnits + storeKey.length + text.length;
}
