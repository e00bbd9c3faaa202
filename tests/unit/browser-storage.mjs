// A page-like global for the store's node tests: local storage with the
// browser's per-origin quota in UTF-16 code units (keys and values count), and
// a database that follows the IndexedDB standard, where the page keeps its
// browser copy.
import 'fake-indexeddb/auto';

// Node keeps its process alive while a channel is open, and the page never
// closes its own.
const NodeChannel = globalThis.BroadcastChannel;
globalThis.BroadcastChannel = class extends NodeChannel {
  constructor(name) {
    super(name);
    this.unref();
  }
};

const DB_NAME = 'vl-commissioning';
const WORKSPACE = 'workspace';
const STAMP_KEY = 'vl-commissioning-v1.stamp';
export class QuotaStorage {
  constructor(quota = 5_242_880) {
    this.quota = quota;
    this.items = new Map();
  }

  used(except) {
    let total = 0;
    for (const [key, value] of this.items) if (key !== except) total += key.length + value.length;
    return total;
  }

  getItem(key) {
    return this.items.has(key) ? this.items.get(key) : null;
  }

  setItem(key, value) {
    const text = String(value);
    if (this.used(key) + key.length + text.length > this.quota) {
      const error = new Error('The quota has been exceeded.');
      error.name = 'QuotaExceededError';
      throw error;
    }
    this.items.set(key, text);
  }

  removeItem(key) {
    this.items.delete(key);
  }

  get length() {
    return this.items.size;
  }

  key(index) {
    return [...this.items.keys()][index] ?? null;
  }
}

export function installWindow(storage) {
  globalThis.window = { localStorage: storage };
  return globalThis.window;
}

function openDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function inWorkspaceStore(mode, act) {
  const db = await openDatabase();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(WORKSPACE, mode);
      const request = act(tx.objectStore(WORKSPACE));
      tx.oncomplete = () => resolve(request?.result);
      tx.onabort = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

export const databaseEntry = (key) => inWorkspaceStore('readonly', (entries) => entries.get(key));

// The browser copy's text once its last write is on disk (null: none).
export async function storedCopy(storage) {
  for (;;) {
    const entry = await databaseEntry('copy');
    if ((entry?.stamp ?? null) === storage.getItem(STAMP_KEY)) return entry ? entry.text : null;
    await new Promise((resolve) => { setTimeout(resolve, 5); });
  }
}

// Another tab's save of `text`: its stamp, its text on disk, then its news
// (unless `announce` is false: this tab has not heard of it yet).
export async function otherTabWrote(storage, text, { announce = true, stamp = `otra-${Math.random().toString(36).slice(2)}` } = {}) {
  storage.items.set(STAMP_KEY, stamp);
  await inWorkspaceStore('readwrite', (entries) => entries.put({ stamp, text }, 'copy'));
  if (announce) {
    const channel = new BroadcastChannel(STAMP_KEY);
    channel.postMessage(stamp);
    channel.close();
  }
  return stamp;
}

// Empties the page's database and local storage, as a fresh origin.
export async function clearOrigin(storage, items = {}) {
  storage.items = new Map(Object.entries(items));
  try {
    await inWorkspaceStore('readwrite', (entries) => entries.clear());
  } catch {
    // No database yet: nothing to clear.
  }
}
