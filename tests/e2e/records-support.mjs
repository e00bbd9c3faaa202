// Shared steps of the record, evidence and finding tests: prepared projects
// built with the page's own model in Node, and the dialog steps in the browser.
import assert from 'node:assert/strict';
import { createProject, updateRecord } from '../../page/model/index.js';
import { CHECKLISTS } from '../../page/catalogue/index.js';
import { startStaticServer } from '../support/harness.mjs';
import { openContext } from '../support/browser.mjs';
import { STORE_KEY, openApp } from '../support/app.mjs';

export const RESPONSIBLE = 'Ana Soto';

// A project whose site and cold controls are all approved with written
// evidence, with a complete authorisation and, when `started`, a registered
// start of commissioning: the state in which hot tests may be recorded.
export function readyProject({ name = 'Planta Los Andes', started = true } = {}) {
  let p = createProject({
    name, site: 'Ruta 5 km 30', responsible: RESPONSIBLE, client: 'Cliente de prueba',
    pemMeaning: 'Puesta en marcha integrada', stsMeaning: 'Estación transformadora (opcional)', readinessRevision: 2,
  }, CHECKLISTS);
  p = { ...p, findings: [], audit: [] };
  for (const r of p.records.filter((x) => x.stage !== 'hot')) {
    const patch = { status: 'pass', responsible: RESPONSIBLE, date: '2026-01-10', evidenceNote: 'Revisado en terreno con el plano vigente.' };
    if (r.kind === 'measurement') {
      patch.measurement = { value: '10', unit: r.measurement.unit || 'V', criterion: { type: 'numeric', min: 0, max: 100, reference: 'Protocolo P-01' } };
    }
    p = updateRecord(p, r.id, patch);
  }
  p.authorization = {
    operator: 'Luis Rojas', authorizedAt: '2026-01-11T08:30', reference: 'Permiso PT-7 rev. 2',
    permitConfirmed: true, procedureConfirmed: true, energyControlConfirmed: true,
  };
  if (started) {
    p.commissioningStartedAt = '2026-01-11T09:00:00.000Z';
    p.commissioningStartedBy = 'Luis Rojas';
  }
  return p;
}

// Saved a minute ago, so that neither copy of the page is ever judged newer by accident.
export function workspaceOf(...projects) {
  return { schemaVersion: 1, projects, activeId: projects[0].id, savedAt: new Date(Date.now() - 60000).toISOString() };
}

export function findRecord(p, test) {
  const record = p.records.find(test);
  assert.ok(record, 'the prepared project holds such a record');
  return record;
}

// The page served as static files in a fresh browser context, opened and
// ready. A given workspace is seeded into the browser store once; reloads keep
// what the page saved since.
export async function browserSession(workspace) {
  const server = await startStaticServer();
  const browser = await openContext();
  if (workspace) {
    // Once the page has moved it into its database, the key is gone and the copy's stamp is there.
    await browser.context.addInitScript(([key, text]) => {
      if (!localStorage.getItem(key) && !localStorage.getItem(`${key}.stamp`)) localStorage.setItem(key, text);
    }, [STORE_KEY, JSON.stringify(workspace)]);
  }
  const page = await browser.context.newPage();
  await openApp(page, server.origin);
  return {
    page,
    origin: server.origin,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// What the page's browser database holds: with `name`, that content's bytes
// in base64 (null when it is not held); without, the names of all contents.
function readBrowserDb(page, name) {
  return page.evaluate(async (wanted) => {
    const none = wanted ? null : [];
    // Opening a database that does not exist would create it empty.
    if (!(await indexedDB.databases()).some((d) => d.name === 'vl-commissioning')) return none;
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open('vl-commissioning');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    if (!db.objectStoreNames.contains('contents')) {
      db.close();
      return none;
    }
    const found = await new Promise((resolve, reject) => {
      const contents = db.transaction('contents').objectStore('contents');
      const request = wanted ? contents.get(wanted) : contents.getAllKeys();
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    db.close();
    if (!wanted) return found;
    if (!found) return null;
    const bytes = new Uint8Array(await found.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, name);
}

// The bytes of evidence content that the page keeps in its browser database.
export async function browserContent(page, sha256) {
  const base64 = await readBrowserDb(page, sha256);
  return base64 === null ? null : Buffer.from(base64, 'base64');
}

// The names of the contents held in the page's browser database.
export const browserContentNames = (page) => readBrowserDb(page);

// Width and height of an image, decoded by the browser.
export async function imageSize(page, bytes) {
  return page.evaluate(async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/jpeg;base64,${base64}`)).blob());
    return [bitmap.width, bitmap.height];
  }, bytes.toString('base64'));
}

export async function goTo(page, view) {
  await page.click(`.sidebar [data-action=navigate][data-view=${view}]`);
  await page.waitForSelector(`.sidebar .nav-link.active[data-view=${view}]`);
}

export async function openRecord(page, record) {
  await goTo(page, record.stage);
  await page.click(`#main-content .check-row[data-id="${record.id}"]`);
  await page.waitForSelector('#modal-form[data-form=record]');
}

// values: status, and any named field of the record form (text, select or date).
export async function fillRecord(page, values) {
  const form = page.locator('#modal-form');
  for (const [name, value] of Object.entries(values)) {
    if (name === 'status') await form.locator(`label.status-option.${value}`).click();
    else if (name === 'criterionType') await form.locator('#criterion-type').selectOption(value);
    else await form.locator(`[name=${name}]`).fill(value);
  }
}

export async function fillFinding(page, values) {
  const form = page.locator('#modal-form[data-form=finding]');
  for (const [name, value] of Object.entries(values)) {
    const control = form.locator(`[name=${name}]`);
    if (await control.evaluate((el) => el.tagName === 'SELECT')) await control.selectOption(value);
    else await control.fill(value);
  }
}

// Submits the open dialog and waits until it closes; fails with the shown refusal otherwise.
export async function submitAccepted(page) {
  await page.click('#modal-form [type=submit]');
  await page.waitForFunction(() => !document.querySelector('#modal-root .modal')
    || document.getElementById('form-error')?.textContent);
  const error = await page.evaluate(() => document.getElementById('form-error')?.textContent ?? '');
  assert.equal(error, '', 'the dialog accepted the save');
  await page.waitForSelector('#modal-root .modal', { state: 'detached' });
}

// Submits the open dialog and returns the refusal shown in its error line;
// the submit button is enabled again and the dialog stays open.
export async function submitRefused(page) {
  await page.click('#modal-form [type=submit]');
  await page.waitForFunction(() => document.getElementById('form-error')?.textContent
    && !document.querySelector('#modal-form [type=submit]').disabled);
  return page.locator('#form-error').textContent();
}

export async function toastText(page, text) {
  await page.waitForFunction((t) => document.getElementById('toast').textContent === t, text);
}

// The width of the photographs the tests draw: 1600 × 1200 is still reduced to
// 1280 px and costs a fraction of a camera's full size.
export const PHOTO_WIDTH = 1600;

// Files made in the page ([name, type, width of a 4:3 photograph or 0, text])
// and, when `save`, the form saved in the same task as the pick: every file is
// still waiting when the save begins.
export async function pickPhotos(page, files, save = true) {
  return page.evaluate(async ([list, andSave]) => {
    const transfer = new DataTransfer();
    for (const [name, type, width, text] of list) {
      let content = text;
      if (width) {
        const canvas = new OffscreenCanvas(width, (width * 3) / 4);
        const g = canvas.getContext('2d');
        g.fillStyle = '#1c478f';
        g.fillRect(0, 0, canvas.width, canvas.height);
        g.fillStyle = '#f7cd72';
        g.fillRect(width / 4, width / 8, width / 2, width / 4);
        content = await canvas.convertToBlob({ type, quality: 0.9 });
      }
      transfer.items.add(new File([content], name, { type }));
    }
    const input = document.getElementById('record-files');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    const progress = () => [...document.querySelectorAll('#files-progress li')].map((li) => li.textContent);
    const picked = progress();
    if (andSave) document.querySelector('#modal-form [type=submit]').click();
    return { picked, saving: progress() };
  }, [files, save]);
}
