// The page's storage and desktop bridge without a browser, against the real
// host process: how the start-up settles the browser copy against the host's
// file, the ordered save queue, and a second window's save. Each row is one
// life of the page, in its own process (the page's modules keep their state).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { readFile, writeFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStateHost } from '../host/state-session.mjs';
import { workspace } from '../shell-fixtures.mjs';

const run = promisify(execFile);
const LIFE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'page-life.mjs');
const STORE_KEY = 'vl-commissioning-v1';
const BASE_KEY = `${STORE_KEY}.host-base`;
const CONFIRMED_KEY = `${STORE_KEY}.host-confirmed`;
const EARLY = '2026-05-01T10:00:00.000Z';
const LATE = '2026-05-02T10:00:00.000Z';
const hosts = [];

after(async () => {
  for (const host of hosts) {
    await host.stop();
    await rm(host.dataDir, { recursive: true, force: true });
  }
});

async function hostWith(file) {
  const host = await startStateHost();
  hosts.push(host);
  if (file) await writeFile(path.join(host.dataDir, 'proyectos.json'), JSON.stringify(file));
  return host;
}

async function pageLife(host, items, steps = []) {
  const lifeFile = path.join(host.dataDir, 'vida.json');
  await writeFile(lifeFile, JSON.stringify({ origin: host.origin, token: host.token, items, steps }));
  const { stdout } = await run(process.execPath, [LIFE, lifeFile]);
  return JSON.parse(stdout);
}

const withBase = (text, base) => JSON.stringify({ ...JSON.parse(text), hostBase: base });
const hostFile = async (host) => JSON.parse(await readFile(path.join(host.dataDir, 'proyectos.json'), 'utf8'));

test('start-up: the browser copy goes to the host only when it continues the host\'s current file', async () => {
  const ws = workspace(['Uno', 'Dos']);
  const [uno, dos] = ws.projects.map((p) => p.id);
  const onHost = { ...ws, activeId: uno, savedAt: EARLY };
  const newerCopy = JSON.stringify({ ...ws, activeId: dos, savedAt: LATE });
  // [case, browser storage, shown, host file's active project afterwards, copy kept aside]
  const rows = [
    ['older copy: the host\'s file is shown', { [STORE_KEY]: JSON.stringify({ ...ws, activeId: dos, savedAt: '2026-04-01T10:00:00.000Z' }) }, uno, uno, null],
    ['newer copy continuing the host\'s file: sent', { [STORE_KEY]: newerCopy, [BASE_KEY]: EARLY }, dos, dos, null],
    ['newer copy from a page that recorded no base: sent, as before', { [STORE_KEY]: newerCopy }, dos, dos, null],
    ['newer copy continuing an older host save: kept aside', { [STORE_KEY]: newerCopy, [BASE_KEY]: '2026-04-30T10:00:00.000Z' }, uno, uno, dos],
    ['newer copy based on no known host save: kept aside', { [STORE_KEY]: newerCopy, [BASE_KEY]: '' }, uno, uno, dos],
    // The base written inside the copy itself.
    ['newer copy naming the host\'s file among its bases: sent', { [STORE_KEY]: withBase(newerCopy, ['2026-04-30T10:00:00.000Z', EARLY]) }, dos, dos, null],
    ['older copy whose work never reached the host: kept aside, never dropped', {
      [STORE_KEY]: withBase(JSON.stringify({ ...ws, activeId: dos, savedAt: '2026-04-01T10:00:00.000Z' }), ['2026-03-01T10:00:00.000Z']),
    }, uno, uno, dos],
    ['copy the host confirmed, then a file put back by hand: the file is shown, nothing offered', {
      [STORE_KEY]: withBase(newerCopy, ['2026-04-30T10:00:00.000Z']), [CONFIRMED_KEY]: LATE,
    }, uno, uno, null],
  ];
  for (const [name, items, shown, onHostAfter, diverged] of rows) {
    const host = await hostWith(onHost);
    const life = await pageLife(host, items);
    assert.equal(life.error, '', name);
    assert.equal(life.shown, shown, name);
    assert.equal(life.diverged, diverged, name);
    assert.equal(life.quit, '', name);
    assert.equal((await hostFile(host)).activeId, onHostAfter, name);
  }
});

test('saves reach the host in order; a second window\'s save stops this one, which then refuses changes', async () => {
  const ws = workspace(['Uno', 'Dos', 'Tres']);
  const [uno, dos, tres] = ws.projects.map((p) => p.id);
  const host = await hostWith({ ...ws, savedAt: EARLY });


  const ordered = await pageLife(host, {}, [{ activate: dos }, { activate: tres }, { activate: uno }, { settle: true }]);
  assert.deepEqual([ordered.status, ordered.refused], ['saved', []]);
  assert.equal((await hostFile(host)).activeId, uno);
  assert.equal(JSON.parse(await readFile(path.join(host.dataDir, 'proyectos.json.bak'), 'utf8')).activeId, tres);

  // Another window saves after this one loaded: the host refuses this window's
  // next save, which then stops saving, refuses changes and refuses to close.
  const life = await pageLife(host, {}, [{ otherWindow: true }, { activate: dos }, { settle: true }, { activate: tres }]);
  assert.equal(life.overtaken, true);
  assert.equal(life.status, 'error');
  assert.deepEqual(life.refused.map((m) => m.slice(0, 28)), ['Otra ventana guardó cambios ']);
  assert.match(life.quit, /^Esta ventana dejó de guardar/);
  assert.equal((await hostFile(host)).activeId, uno, 'the other window\'s save is intact');
});
