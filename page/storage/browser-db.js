// The page's database in the browser (browser mode and the portable copy):
// evidence content, a Blob under its SHA-256, in "contents". The workspace
// text stays in local storage, where a save is written or refused at once and
// other tabs hear of it. Writes are strict: they resolve once the browser
// reports them on disk.
import { openDB } from 'idb';

const DB_NAME = 'vl-commissioning';
export const CONTENTS = 'contents';
const DURABLE = { durability: 'strict' };

let opened;

function browserDb() {
  if (!opened) {
    opened = openDB(DB_NAME, 1, {
      upgrade(db) {
        db.createObjectStore(CONTENTS);
      },
      // Another tab of a newer page asks to upgrade: this one lets go.
      blocking() {
        opened?.then((db) => db.close());
        opened = undefined;
      },
    });
    opened.catch(() => { opened = undefined; });
  }
  return opened;
}

export async function readEntry(store, key) {
  return (await browserDb()).get(store, key);
}

// Writes [key, value] entries in one transaction: all of them, or none.
export async function writeEntries(store, entries) {
  if (entries.length === 0) return;
  const tx = (await browserDb()).transaction(store, 'readwrite', DURABLE);
  for (const [key, value] of entries) tx.store.put(value, key);
  await tx.done;
}

// The keys among `keys` that the store does not hold.
export async function absentKeys(store, keys) {
  const tx = (await browserDb()).transaction(store, 'readonly');
  const held = await Promise.all(keys.map((key) => tx.store.getKey(key)));
  await tx.done;
  return keys.filter((_, i) => held[i] === undefined);
}
