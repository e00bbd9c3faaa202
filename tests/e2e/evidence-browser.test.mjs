// Browser mode: a plant's photo record travels through ZIP backups, and the
// gallery and report show it without reading what they do not show.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { writeFile, rm } from 'node:fs/promises';
import { tempDir } from '../support/harness.mjs';
import { testEnvironment, download, expectToast } from './report-fixtures.mjs';
import { evidenceJourney, importZip } from './evidence-journey.mjs';
import { drawPhotographs, photoProject, zipBackupOf } from './evidence-fixtures.mjs';

const env = testEnvironment();

test('a ZIP backup with 304 photographs imports, shows in the gallery and report, exports and imports back as a copy', async () => {
  const page = await env.browser.context.newPage();
  await page.goto(`${env.server.origin}/`);
  await page.evaluate(() => window.VLCommissioning.ready);
  await evidenceJourney(page);
  await page.close();
});

test('a small photo record exports as the JSON backup with its photographs inline; hostile archives change nothing', async () => {
  const page = await env.browser.context.newPage();
  await page.goto(`${env.server.origin}/`);
  await page.evaluate(() => window.VLCommissioning.ready);
  const photos = await drawPhotographs(page, 6);
  const { project, contents } = photoProject(photos, { large: 0 });
  await importZip(page, 'pequeno.zip', zipBackupOf(project, contents), contents.size);
  await page.click('form[data-form="import"] [type=submit]');
  await expectToast(page, 'Proyecto importado.');

  const exported = await download(page, '.sidebar [data-action="export"]');
  assert.match(exported.name, /^Planta_Pampa_Norte_respaldo_\d{4}-\d{2}-\d{2}\.json$/);
  const files = JSON.parse(exported.bytes.toString()).project.records.flatMap((r) => r.evidenceFiles);
  assert.equal(files.length, 6);
  for (const [i, file] of files.entries()) {
    assert.deepEqual(Object.keys(file), ['id', 'name', 'type', 'size', 'dataUrl', 'changeHistory']);
    assert.equal(file.dataUrl, `data:image/jpeg;base64,${photos[i][0].toString('base64')}`);
  }

  const projects = await page.locator('#project-select option').count();
  const [photoSha] = [...contents.keys()];
  const hostile = [
    ['a name leaving its folder', { ...Object.fromEntries(contents), '../../fuera.txt': Buffer.from('x') }, 'El respaldo ZIP contiene un archivo con un nombre no permitido: «evidencias/../../fuera.txt».'],
    ['a content that is not its hash', { ...Object.fromEntries(contents), [photoSha]: Buffer.from('otra cosa') }, `El contenido «evidencias/${photoSha}» del respaldo ZIP no coincide con su huella; el archivo está dañado.`],
  ];
  for (const [name, entries, message] of hostile) {
    const folder = await tempDir('vl-zip-');
    const file = path.join(folder, 'respaldo.zip');
    await writeFile(file, zipBackupOf(project, new Map(Object.entries(entries))));
    await page.setInputFiles('#import-file', file);
    await expectToast(page, message).catch((error) => assert.fail(`${name}: ${error.message}`));
    assert.equal(await page.locator('#modal-root .modal').count(), 0, name);
    assert.equal(await page.locator('#project-select option').count(), projects, name);
    await rm(folder, { recursive: true, force: true });
  }
  await page.close();
});
