// Team work without a server: two inspectors start from the same backup on two
// devices, each approves records, one record on both; the second's backup is
// combined into the first's project on its desktop host.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { startHost, tempDir } from '../support/harness.mjs';
import { openContext } from '../support/browser.mjs';
import { backupText } from '../../page/storage/backup-file.js';
import { readyProject, goTo } from './records-support.mjs';
import { review } from './workflow-steps.mjs';

const devices = [];
let folder;

before(async () => { folder = await tempDir('vl-combine-'); });
after(async () => {
  for (const device of devices) {
    await device.browser.close();
    await device.host.stop();
  }
  await rm(folder, { recursive: true, force: true });
});

// One inspector's device: its own Chromium and its own desktop host.
async function device() {
  const host = await startHost();
  const browser = await openContext();
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto(`${host.origin}/`);
  await page.evaluate(() => window.VLCommissioning.ready);
  await page.waitForSelector('.app-layout');
  const made = { host, browser, page };
  devices.push(made);
  return made;
}

async function importBackup(page, file) {
  await page.setInputFiles('#import-file', file);
  await page.waitForSelector('#modal-form[data-form="import"]');
  await page.click('#modal-form [type=submit]');
  await page.waitForSelector('#modal-root .modal', { state: 'detached' });
}

const hostProject = async (host, id) => JSON.parse(await readFile(path.join(host.dataDir, 'proyectos.json'), 'utf8'))
  .projects.find((p) => p.id === id);

test('a colleague\'s backup of the same project is combined record by record; the conflict is shown and the later version stays', async () => {
  // As every project made in the page, it records its creation in its history.
  const made = readyProject({ name: 'Planta Los Andes' });
  const shared = { ...made, audit: [{ id: 'creado', at: new Date().toISOString(), message: 'Proyecto creado', actor: made.responsible }] };
  const start = path.join(folder, 'inicio.json');
  await writeFile(start, backupText(shared, new Date().toISOString()));
  const pending = shared.records.filter((r) => r.stage === 'hot' && r.kind === 'check');
  const [onlyFirst, onlySecond, onBoth] = pending;

  const first = await device();
  const second = await device();
  await importBackup(first.page, start);
  await importBackup(second.page, start);

  await goTo(first.page, 'hot');
  await review(first.page, onlyFirst, 'pass');
  await review(first.page, onBoth, 'pass', { evidenceNote: 'Versión del primer equipo.' });
  await goTo(second.page, 'hot');
  await review(second.page, onlySecond, 'pass');
  await review(second.page, onBoth, 'pass', { evidenceNote: 'Versión del segundo equipo, guardada más tarde.' });

  const [download] = await Promise.all([
    second.page.waitForEvent('download'),
    second.page.click('.topbar [data-action="export"]'),
  ]);
  const backup = path.join(folder, 'segundo.json');
  await download.saveAs(backup);

  // The combination is shown before anything changes; cancelling keeps the project as it was.
  const page = first.page;
  await goTo(page, 'projects');
  const before = await hostProject(first.host, shared.id);
  await page.setInputFiles('#combine-file', backup);
  await page.waitForSelector('#modal-form[data-form="combine"]');
  const dialog = page.locator('#modal-root .modal');
  assert.match(await dialog.innerText(), /Tareas tomadas del respaldo: 2/);
  const conflicts = dialog.locator('.combine-conflicts tbody tr');
  assert.equal(await conflicts.count(), 1);
  const row = await conflicts.first().innerText();
  assert.match(row, new RegExp(onBoth.title));
  assert.match(row, /Respaldo\s*$/, 'the later version, the backup\'s, stays');
  await page.click('#modal-root [data-action="dismiss"]');
  assert.deepEqual(await hostProject(first.host, shared.id), before);

  await page.setInputFiles('#combine-file', backup);
  await page.waitForSelector('#modal-form[data-form="combine"]');
  await page.click('#modal-form [type=submit]');
  await page.waitForSelector('#modal-root .modal', { state: 'detached' });
  await page.waitForFunction(() => document.querySelector('.connection')?.textContent.includes('Guardado en el equipo'));

  const combined = await hostProject(first.host, shared.id);
  const status = (record) => combined.records.find((r) => r.id === record.id);
  for (const record of [onlyFirst, onlySecond, onBoth]) assert.equal(status(record).status, 'pass', record.title);
  assert.equal(status(onBoth).evidenceNote, 'Versión del segundo equipo, guardada más tarde.');
  assert.match(combined.audit.at(-1).message, /^Proyecto combinado con respaldo: 2 tareas tomadas del respaldo\./);

  // A backup of a project that is not here is offered as an import instead.
  const other = path.join(folder, 'otro.json');
  await writeFile(other, backupText(readyProject({ name: 'Planta Ajena' }), new Date().toISOString()));
  await page.setInputFiles('#combine-file', other);
  await page.waitForSelector('#modal-root [data-action="combine-import"]');
  await page.click('#modal-root [data-action="combine-import"]');
  await page.waitForSelector('#modal-form[data-form="import"]');
});
