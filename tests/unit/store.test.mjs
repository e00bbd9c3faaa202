// The browser store in browser mode, without a browser: its saves, a full
// storage, the recovery of unreadable data, another tab's saves, and the
// workspace text built from kept pieces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serialize } from 'node:v8';
import { QuotaStorage, installWindow } from './browser-storage.mjs';
import { createAsset, updateRecord } from '../../page/model/index.js';
import { CHECKLISTS } from '../../page/catalogue/index.js';

const storage = new QuotaStorage();
const page = installWindow(storage);
const { store } = await import('../../page/state.js');
const {
  loadStore, saveStore, discardRecovery, readStoredWorkspace, STORE_KEY, RECOVERY_KEY,
} = await import('../../page/storage/store.js');
const { followOtherTabs } = await import('../../page/storage/other-tabs.js');
const { workspaceText } = await import('../../page/storage/workspace-text.js');

followOtherTabs(STORE_KEY, readStoredWorkspace);

const FULL = 'No hay espacio suficiente o el guardado está deshabilitado. Exporta tu proyecto y reduce los adjuntos.';
const stored = () => JSON.parse(storage.getItem(STORE_KEY));
const active = () => store.workspace.projects.find((p) => p.id === store.workspace.activeId);
// JSON.stringify's text with every character above U+00FF written as a \u escape.
const narrowJson = (value) => JSON.stringify(value)
  .replace(/[^\u0000-\u00ff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
// V8 writes a one-byte string with the tag '"' and a two-byte one with 'c'.
const oneByteWide = (text) => String.fromCharCode(serialize(text)[2]) === '"';

function fresh(items = {}, quota = 5_242_880) {
  storage.items = new Map(Object.entries(items));
  storage.quota = quota;
  loadStore();
}

function rename(name) {
  saveStore({ ...store.workspace, projects: store.workspace.projects.map((p) => (p === active() ? { ...p, name } : p)) });
}

test('a save writes exactly the workspace text, stamped with its save time', () => {
  fresh();
  rename('Planta Sur');
  assert.equal(storage.getItem(STORE_KEY), narrowJson(store.workspace));
  assert.equal(stored().projects[0].name, 'Planta Sur');
  assert.ok(!Number.isNaN(Date.parse(stored().savedAt)));
});

test('a save the storage cannot hold is refused and changes nothing', () => {
  fresh();
  const before = storage.getItem(STORE_KEY);
  const shown = store.workspace;
  storage.quota = before.length + STORE_KEY.length + 10;
  assert.throws(() => rename('x'.repeat(100)), { message: FULL });
  assert.equal(storage.getItem(STORE_KEY), before);
  assert.equal(store.workspace, shown);
  assert.equal(store.storageError, FULL);
});

test('unreadable data that cannot be set aside blocks saves only until the user downloads or discards it', () => {
  const unreadable = `{"schemaVersion":1,"projects":[${'"x",'.repeat(600_000)}"x"]}`;
  fresh({ [STORE_KEY]: unreadable }, unreadable.length + STORE_KEY.length + 1000);
  assert.equal(storage.getItem(STORE_KEY), unreadable, 'the only copy of the old data stays where it was');
  assert.equal(storage.getItem(RECOVERY_KEY), null);
  assert.throws(() => rename('Planta'), { message: FULL });
  assert.equal(storage.getItem(STORE_KEY), unreadable);

  discardRecovery();
  rename('Planta');
  assert.equal(stored().projects[0].name, 'Planta');
  assert.equal(store.storageError, '');
});

test('another tab\'s save is taken as this tab\'s copy, and a save racing it is refused, not written over it', () => {
  fresh();
  rename('Uno');
  const other = { ...stored(), projects: stored().projects.map((p) => ({ ...p, name: 'Dos (otra pestaña)' })), savedAt: new Date(Date.now() + 5).toISOString() };
  page.otherTabWrote(STORE_KEY, JSON.stringify(other));
  assert.equal(active().name, 'Dos (otra pestaña)');

  // The other tab writes again, and this tab saves before the news arrives.
  const again = { ...other, projects: other.projects.map((p) => ({ ...p, client: 'Cliente nuevo' })), savedAt: new Date(Date.now() + 10).toISOString() };
  storage.items.set(STORE_KEY, JSON.stringify(again));
  assert.throws(() => rename('Tres'), /Otra pestaña de este navegador guardó cambios/);
  assert.equal(stored().projects[0].client, 'Cliente nuevo', 'the other tab\'s save is intact');
  assert.equal(active().client, 'Cliente nuevo', 'this tab now shows it');
  rename('Tres');
  assert.deepEqual([stored().projects[0].name, stored().projects[0].client], ['Tres', 'Cliente nuevo']);
});

// A small deterministic random source, so a failure can be repeated.
function random(seed) {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

test('the workspace text built from kept pieces is what JSON.stringify writes, wide characters escaped, edit after edit', () => {
  fresh();
  const next = random(7);
  const odd = ['ñandú «ok» \u2028', '\ud800 cortado', '</script>', '', 'aislamiento 500 MΩ 😀'];
  let workspace = store.workspace;
  for (let step = 0; step < 60; step += 1) {
    const p = workspace.projects[0];
    const choice = next();
    let changed;
    if (choice < 0.2) {
      changed = createAsset(p, 'inverter', { name: `INV-${step}` }, CHECKLISTS);
    } else if (choice < 0.7) {
      const record = p.records[Math.floor(next() * p.records.length)];
      changed = updateRecord(p, record.id, { notes: odd[step % odd.length] + step });
    } else {
      changed = { ...p, name: `Planta ${step}`, extra: { n: -0, big: 1e21, tiny: 1e-7, gone: undefined, list: [undefined, NaN, () => 1] } };
    }
    workspace = { ...workspace, projects: [changed, ...workspace.projects.slice(1)], savedAt: `t${step}` };
    const text = workspaceText(workspace);
    assert.equal(text, narrowJson(workspace), `step ${step}`);
    assert.ok(oneByteWide(text), `step ${step}: one byte a character`);
  }
  assert.deepEqual(JSON.parse(workspaceText(workspace)), JSON.parse(JSON.stringify(workspace)));
});

test('a piece of text is kept only for an object that can no longer change', () => {
  const record = { id: 'r1', notes: 'antes' };
  const workspace = { schemaVersion: 1, projects: [{ id: 'p1', records: [record] }] };
  workspaceText(workspace);
  assert.throws(() => { record.notes = 'después'; }, TypeError);
  assert.equal(workspaceText(workspace), narrowJson(workspace));
});

test('a few wide characters are escaped, while a text mostly in another script keeps its own', () => {
  const cases = [
    ['Aislamiento 500 MΩ', true],
    [`${'a'.repeat(4000)}${'“x”'.repeat(100)}`, true],
    ['测试'.repeat(5000), false],
  ];
  for (const [notes, escaped] of cases) {
    const workspace = { schemaVersion: 1, projects: [{ id: 'p', notes }] };
    assert.equal(workspaceText(workspace), escaped ? narrowJson(workspace) : JSON.stringify(workspace), notes.slice(0, 20));
  }
});
