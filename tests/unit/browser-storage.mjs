// A page-like global for the store's node tests: local storage with the
// browser's per-origin quota in UTF-16 code units (keys and values count), and
// the window's event listeners, so that another tab's save can be delivered.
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
  const listeners = new Map();
  globalThis.window = {
    localStorage: storage,
    addEventListener(type, listener) {
      listeners.set(type, [...(listeners.get(type) ?? []), listener]);
    },
    // What another tab's write of `key` delivers to this one.
    otherTabWrote(key, newValue) {
      storage.items.set(key, newValue);
      for (const listener of listeners.get('storage') ?? []) listener({ key, newValue });
    },
  };
  return globalThis.window;
}
