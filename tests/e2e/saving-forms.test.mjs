// Forms are based on the version they opened: two tabs of one browser (browser
// mode) edit the same item, and the tab whose form is older is refused with a
// message naming the change, keeps what it typed and never writes back the old
// evidence list or the old values of what the other tab changed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  browserSession, openRecord, fillRecord, pickPhotos, submitAccepted, submitRefused,
  findRecord, workspaceOf, goTo,
} from './records-support.mjs';
import { activeOf, openApp, storedWorkspace } from '../support/app.mjs';
import { makeProject } from './shell-fixtures.mjs';

const FINDING = {
  id: 'f-1', recordId: '', title: 'Cerco incompleto', description: 'Falta un tramo.', severity: 'major', state: 'open', owner: 'Ana Soto',
};
const project = makeProject('Planta Sur', { site: 'Calama', responsible: 'Ana Soto', findings: [FINDING] });
const record = findRecord(project, (r) => r.stage === 'site' && r.kind !== 'measurement');
const asset = project.assets[0];
let session;
let tabA;
let tabB;

before(async () => {
  session = await browserSession(workspaceOf(project));
  tabB = session.page;
  tabA = await tabB.context().newPage();
  await openApp(tabA, session.origin);
});
after(async () => { await session?.close(); });

// Waits until the tab has taken in the other tab's save (its view is drawn
// again under the open dialog).
const tookIn = (page, selector, text) => page.waitForFunction(
  ([s, t]) => document.querySelector(s)?.textContent.includes(t), [selector, text]);

test('a record form opened before another tab saved the record is refused, then saves on top of that save', async () => {
  await openRecord(tabA, record);
  await fillRecord(tabA, { observation: 'Revisado por A' });

  await openRecord(tabB, record);
  await fillRecord(tabB, { evidenceNote: 'Plano E-12 revisado por B' });
  await pickPhotos(tabB, [['acta-b.txt', 'text/plain', 0, 'acta de B']], false);
  await tabB.waitForSelector('#files-preview .file-card, #files-preview > *');
  await submitAccepted(tabB);
  await tookIn(tabA, `.check-row[data-id="${record.id}"]`, '1 evidencia');

  const refusal = await submitRefused(tabA);
  assert.match(refusal, /^Otra pestaña o ventana cambió este registro mientras lo editabas \(.*archivos de evidencia.*\)/);
  assert.match(refusal, /evidencia escrita/);
  assert.equal(await tabA.inputValue('[name=observation]'), 'Revisado por A', 'what A typed stays');
  assert.equal(await tabA.inputValue('[name=evidenceNote]'), 'Plano E-12 revisado por B', 'the form now shows B\'s note');
  assert.match(await tabA.locator('#files-preview').innerText(), /acta-b\.txt/);

  await submitAccepted(tabA);
  const saved = activeOf(await storedWorkspace(tabA)).records.find((r) => r.id === record.id);
  assert.equal(saved.observation, 'Revisado por A');
  assert.equal(saved.evidenceNote, 'Plano E-12 revisado por B');
  assert.deepEqual(saved.evidenceFiles.map((f) => f.name), ['acta-b.txt'], 'B\'s file is kept, not the form\'s old empty list');
});

test('finding, asset and project forms are refused the same way and keep both tabs\' changes', async () => {
  const cases = [
    // [item, open the form in a tab, field B changes, field A changes, what the refusal names, stored value of both]
    ['hallazgo', async (page) => {
      await goTo(page, 'findings');
      await page.click(`[data-action="edit-finding"][data-id="${FINDING.id}"]`);
    }, ['owner', 'Luis Rojas'], ['description', 'Falta un tramo de 12 m.'], /responsable de corrección/,
    (p) => p.findings.find((f) => f.id === FINDING.id), ['owner', 'description']],
    ['equipo', async (page) => {
      await goTo(page, 'assets');
      await page.click(`[data-action="edit-asset"][data-id="${asset.id}"]`);
    }, ['serial', 'SN-B-001'], ['location', 'Bloque norte'], /número de serie/,
    (p) => p.assets.find((a) => a.id === asset.id), ['serial', 'location']],
    ['proyecto', async (page) => {
      await goTo(page, 'overview');
      await page.click('[data-action="edit-project"]');
    }, ['client', 'Cliente B'], ['notes', 'Alcance revisado por A'], /cliente/,
    (p) => p, ['client', 'notes']],
  ];
  for (const [noun, open, [fieldB, valueB], [fieldA, valueA], named, itemOf, [keyB, keyA]] of cases) {
    await tabA.keyboard.press('Escape');
    await tabB.keyboard.press('Escape');
    await open(tabA);
    await tabA.waitForSelector('#modal-form');
    await tabA.fill(`#modal-form [name=${fieldA}]`, valueA);
    await open(tabB);
    await tabB.waitForSelector('#modal-form');
    await tabB.fill(`#modal-form [name=${fieldB}]`, valueB);
    await submitAccepted(tabB);
    // The other tab's save arrives by a storage event. A submit that comes
    // first finds the stored copy changed and is refused for that; the next
    // one is refused for the change under the form.
    let refusal = '';
    for (let attempt = 0; attempt < 2 && !refusal.startsWith('Otra pestaña o ventana'); attempt += 1) refusal = await submitRefused(tabA);
    assert.match(refusal, new RegExp(`^Otra pestaña o ventana cambió este ${noun} mientras lo editabas`), noun);
    assert.match(refusal, named, noun);
    assert.equal(await tabA.inputValue(`#modal-form [name=${fieldA}]`), valueA, `${noun}: what A typed stays`);
    assert.equal(await tabA.inputValue(`#modal-form [name=${fieldB}]`), valueB, `${noun}: B's change is shown`);
    await submitAccepted(tabA);
    const item = itemOf(activeOf(await storedWorkspace(tabA)));
    assert.deepEqual([item[keyB], item[keyA]], [valueB, valueA], noun);
  }
});
