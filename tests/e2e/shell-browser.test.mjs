// The page in browser mode, served as static files: the browser store, the
// shell and the dispatcher in a real Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { useStaticBrowser } from '../support/browser.mjs';
import {
  makeProject, workspace, seedStorage, stored, localItem, switchTo, activeName, fillStorage,
} from './shell-fixtures.mjs';
import {
  STORE_KEY, openApp, waitForStoredActive, storedRecovery,
} from '../support/app.mjs';

const FULL = 'No hay espacio suficiente o el guardado está deshabilitado. Exporta tu proyecto y reduce los adjuntos.';
let server;
let browser;

useStaticBrowser((session) => { ({ server, browser } = session); });

async function freshPage(entries = {}, viewport = { width: 1440, height: 900 }) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  await seedStorage(page, server.origin, entries);
  return page;
}

test('empty storage, or a stored empty list, gives the default project without a save time; nothing goes to /api/', async () => {
  const seeds = [
    ['empty storage', {}],
    ['empty project list', { [STORE_KEY]: JSON.stringify({ schemaVersion: 1, projects: [], activeId: null, marca: 'sigue' }) }],
  ];
  for (const [name, seed] of seeds) {
    const page = await freshPage(seed);
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    await openApp(page, `${server.origin}/`);
    const saved = JSON.parse(await stored(page));
    assert.equal(saved.projects.length, 1, name);
    const [p] = saved.projects;
    assert.equal(p.name, 'Proyecto por configurar', name);
    assert.deepEqual(p.assets.map((a) => a.module), ['pv', 'inverter', 'ess', 'ems', 'pem'], name);
    assert.equal(p.records.length, 108, name);
    assert.ok(p.records.every((r) => r.status === 'pending'), name);
    assert.equal(p.readinessRevision, 2, name);
    assert.deepEqual([p.findings, p.audit], [[], []], name);
    assert.equal(saved.activeId, p.id, name);
    assert.equal('savedAt' in saved, false, name);
    if (seed[STORE_KEY]) assert.equal(saved.marca, 'sigue', name);
    assert.equal(await storedRecovery(page), null, name);
    assert.equal(await page.locator('.notice', { hasText: 'Guardado pendiente' }).count(), 0, name);
    assert.equal(await activeName(page), 'Proyecto por configurar', name);
    assert.match(await page.locator('.connection').innerText(), /Con conexión/, name);
    assert.deepEqual(requests.filter((url) => url.includes('/api/')), [], name);
    await page.close();
  }
});

test('unreadable stored data is set aside, offered for download and replaced by the default project', async () => {
  const valid = makeProject('Válido');
  const cases = [
    ['not JSON', '{"schemaVersion":1,"projects":[', /JSON/],
    ['wrong schema', JSON.stringify({ schemaVersion: 2, projects: [] }), /^Formato local incompatible$/],
    ['one invalid project', JSON.stringify({ schemaVersion: 1, projects: [valid, { ...valid, id: 'otro', records: 'x' }], activeId: valid.id }),
      /^Hay registros locales incompatibles\. Se conservaron para recuperación\.$/],
  ];
  for (const [name, text, message] of cases) {
    const page = await freshPage({ [STORE_KEY]: text });
    await openApp(page, `${server.origin}/`);
    const notice = page.locator('.notice.danger', { hasText: 'Guardado pendiente' });
    assert.match(await notice.locator('p').innerText(), message, name);
    assert.equal(await storedRecovery(page), text, name);
    const now = JSON.parse(await stored(page));
    assert.deepEqual(now.projects.map((p) => p.name), ['Proyecto por configurar'], name);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      notice.getByRole('button', { name: 'Descargar datos para recuperación' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'Velmora_datos_para_recuperacion.json');
    assert.equal(await readFile(await download.path(), 'utf8'), text, name);
    await page.close();
  }
});

test('after a failed load, successful saves keep the storage notice until the page is reloaded', async () => {
  const page = await freshPage({ [STORE_KEY]: '[1' });
  await openApp(page, `${server.origin}/`);
  await submitNewProject(page, 'Nuevo');
  await page.waitForFunction(() => document.getElementById('modal-root').childElementCount === 0);
  assert.equal(JSON.parse(await stored(page)).projects.length, 2);
  assert.equal(await page.locator('.notice', { hasText: 'Guardado pendiente' }).count(), 1);
  await openApp(page, `${server.origin}/`);
  assert.equal(await page.locator('.notice', { hasText: 'Guardado pendiente' }).count(), 0);
  assert.equal(await storedRecovery(page), '[1', 'the set-aside copy stays');
  await page.close();
});

// Opens the page on stored data that cannot be read, left by an older page in
// local storage, with local storage full: the browser refuses every save.
// Removing `reserva` makes room again.
async function unreadableInFullStorage() {
  const text = `{"schemaVersion":1,"projects":[${'x'.repeat(600000)}`;
  const page = await freshPage({ [STORE_KEY]: text, reserva: 'r'.repeat(300000) });
  await fillStorage(page);
  await openApp(page, `${server.origin}/`);
  return { page, text };
}

// Fills and submits the new-project form.
async function submitNewProject(page, name) {
  await page.getByRole('button', { name: 'Nuevo proyecto' }).click();
  await page.fill('input[name=name]', name);
  await page.fill('input[name=site]', 'Arica');
  await page.fill('input[name=responsible]', 'Ana');
  await page.click('#modal-form [type=submit]');
}

test('while the browser refuses to save, unreadable data stays where it was; the first save it takes sets it aside', async () => {
  const { page, text } = await unreadableInFullStorage();
  assert.equal(await page.locator('.notice.danger p').innerText(), 'El navegador no permitió guardar. Exporta un respaldo antes de salir.');
  assert.equal(await localItem(page, STORE_KEY), text);
  assert.equal(await storedRecovery(page), null);
  assert.equal(await activeName(page), 'Proyecto por configurar');

  await submitNewProject(page, 'Nuevo');
  await page.waitForFunction(() => document.getElementById('form-error')?.textContent !== '');
  assert.equal(await page.locator('#form-error').innerText(), FULL);
  assert.equal(await localItem(page, STORE_KEY), text);

  // With room again, the save writes the new copy and the old data aside in one step.
  await page.evaluate(() => localStorage.removeItem('reserva'));
  await page.click('#modal-form [type=submit]');
  await page.waitForFunction(() => document.getElementById('modal-root').childElementCount === 0);
  assert.deepEqual(JSON.parse(await stored(page)).projects.map((p) => p.name), ['Proyecto por configurar', 'Nuevo']);
  assert.equal(await storedRecovery(page), text);
  assert.equal(await localItem(page, STORE_KEY), null, 'moved, the old key goes');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Descargar datos para recuperación' }).click(),
  ]);
  assert.equal(await readFile(await download.path(), 'utf8'), text);
  assert.equal(await page.locator('.notice.danger').count(), 0);
  await page.close();
});

test('unreadable data the browser cannot set aside may be discarded, after a confirmation, and saving works again', async () => {
  const { page, text } = await unreadableInFullStorage();
  await page.getByRole('button', { name: 'Descartar datos para recuperación' }).click();
  await page.getByRole('button', { name: 'Cancelar' }).click();
  assert.equal(await localItem(page, STORE_KEY), text, 'cancelled, nothing is discarded');
  await page.getByRole('button', { name: 'Descartar datos para recuperación' }).click();
  await page.getByRole('button', { name: 'Confirmar' }).click();
  await page.evaluate(() => localStorage.removeItem('reserva'));
  await submitNewProject(page, 'Otro');
  await page.waitForFunction(() => document.getElementById('modal-root').childElementCount === 0);
  assert.deepEqual(JSON.parse(await stored(page)).projects.map((p) => p.name), ['Proyecto por configurar', 'Otro']);
  assert.equal(await storedRecovery(page), null, 'discarded, it is not set aside');
  await page.close();
});

test('an old project is upgraded once and only once, keeping the stored save time', async () => {
  const old = makeProject('Planta antigua', { closedAt: '2026-03-01T10:00:00.000Z', closedBy: 'Ana' });
  delete old.readinessRevision;
  const savedAt = '2026-03-02T10:00:00.000Z';
  const page = await freshPage({ [STORE_KEY]: JSON.stringify({ schemaVersion: 1, projects: [old], activeId: old.id, savedAt, extra: 'sigue' }) });
  await openApp(page, `${server.origin}/`);
  const first = JSON.parse(await stored(page));
  assert.equal(first.savedAt, savedAt);
  assert.equal(first.extra, 'sigue');
  const [p] = first.projects;
  assert.equal(p.readinessRevision, 2);
  assert.equal(p.closedAt, '');
  assert.deepEqual(p.audit.map((a) => a.actor), ['Actualización de aplicación']);
  await openApp(page, `${server.origin}/`);
  const second = JSON.parse(await stored(page));
  assert.deepEqual(second, first);
  assert.equal(await page.locator('.notice', { hasText: 'Guardado pendiente' }).count(), 0);
  await page.close();
});

test('full storage refuses a change, shows why, and keeps the previous workspace', async () => {
  const ws = workspace(['Primero', 'Segundo']);
  const page = await freshPage({ [STORE_KEY]: JSON.stringify(ws) });
  await openApp(page, `${server.origin}/`);
  await fillStorage(page);

  await switchTo(page, ws.projects[1].id);
  await page.waitForSelector('#toast.show');
  assert.equal(await page.locator('#toast').innerText(), FULL);
  assert.equal(await page.locator('.notice.danger p').innerText(), FULL);
  assert.equal(await activeName(page), 'Primero');
  assert.equal(await page.locator('#project-select').inputValue(), ws.projects[0].id);
  assert.equal(JSON.parse(await stored(page)).activeId, ws.projects[0].id);

  // Inside a dialog the message goes to its error line and the dialog stays.
  await page.getByRole('button', { name: 'Nuevo proyecto' }).click();
  await page.fill('input[name=name]', 'Tercero');
  await page.fill('input[name=site]', 'Calama');
  await page.fill('input[name=responsible]', 'Ana');
  await page.click('#modal-form [type=submit]');
  await page.waitForFunction(() => document.getElementById('form-error')?.textContent !== '');
  assert.equal(await page.locator('#form-error').innerText(), FULL);
  assert.equal(await page.locator('#modal-form [type=submit]').isEnabled(), true);
  await page.keyboard.press('Escape');
  assert.equal(JSON.parse(await stored(page)).projects.length, 2);
  assert.equal(await page.locator('.notice.danger p').innerText(), FULL);
  assert.deepEqual(await page.locator('#project-select option').allInnerTexts(), ['Primero', 'Segundo']);
  await page.close();
});

test('markup characters in a name are shown literally and never run', async () => {
  const name = `<img src=x onerror="window.__pwned=1"><vl-x>&amp;"'`;
  const ws = workspace([name]);
  const page = await freshPage({ [STORE_KEY]: JSON.stringify(ws) });
  await openApp(page, `${server.origin}/`);
  assert.equal(await page.locator('#project-select option').innerText(), name);
  assert.equal(await activeName(page), name);
  const views = await page.locator('.sidebar .nav-link').evaluateAll((links) => links.map((l) => l.dataset.view));
  for (const view of views) {
    await page.click(`.sidebar .nav-link[data-view="${view}"]`);
    assert.equal(await page.evaluate(() => document.querySelector('vl-x, img[src="x"]')), null, view);
  }
  await page.click('.sidebar .nav-link[data-view="overview"]');
  await page.click('[data-action="edit-project"]');
  assert.equal(await page.inputValue('#modal-form input[name=name]'), name);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});

test('navigation reaches every view; badges count; the filter is kept until the project changes', async () => {
  const bare = makeProject('Sin equipos');
  bare.assets = [];
  bare.records = [];
  const busy = makeProject('Con hallazgos');
  const recordId = busy.records[0].id;
  const closure = { recordId: '', action: 'Apriete', verification: 'Visual', verifiedBy: 'Luis', verificationDate: '2026-01-10', closedAt: '2026-01-10T12:00:00.000Z' };
  busy.findings = ['open', 'correction', 'verification', 'closed'].map((state, i) => ({
    id: `f${i}`, title: `H${i}`, state, severity: 'minor', recordId, ...(state === 'closed' ? closure : {}),
  }));
  const ws = { schemaVersion: 1, projects: [bare, busy], activeId: 'no-existe' };
  const page = await freshPage({ [STORE_KEY]: JSON.stringify(ws) });
  await openApp(page, `${server.origin}/`);
  assert.equal(await activeName(page), 'Sin equipos');
  assert.equal(await page.locator('#project-select').inputValue(), bare.id);
  const badge = (view) => page.locator(`.sidebar .nav-link[data-view="${view}"] .badge`).innerText();
  assert.deepEqual([await badge('assets'), await badge('findings'), await badge('evidence')], ['0', '0', '0']);
  assert.equal(await page.locator('.sidebar .nav-link .badge').count(), 3);

  await switchTo(page, busy.id);
  await waitForStoredActive(page, busy.id);
  assert.deepEqual([await badge('assets'), await badge('findings'), await badge('evidence')], ['5', '3', '0']);

  const links = page.locator('.sidebar .nav-link');
  const labels = await links.allInnerTexts();
  assert.equal(labels.length, 10);
  for (let i = 0; i < labels.length; i += 1) {
    const view = await links.nth(i).getAttribute('data-view');
    await links.nth(i).click();
    assert.equal(await page.locator('.sidebar .nav-link.active').getAttribute('data-view'), view);
    assert.ok((await page.locator('#main-content h1').first().innerText()).trim(), `${view} shows a heading`);
  }

  await page.click('.sidebar .nav-link[data-view="site"]');
  await page.selectOption('#filter-status', 'fail');
  await page.click('.sidebar .nav-link[data-view="cold"]');
  assert.equal(await page.inputValue('#filter-status'), 'fail');
  await switchTo(page, bare.id);
  await page.waitForSelector('.sidebar .nav-link.active[data-view="overview"]');
  await switchTo(page, busy.id);
  await page.click('.sidebar .nav-link[data-view="cold"]');
  assert.equal(await page.inputValue('#filter-status'), 'all');
  await page.close();
});

test('a second message within 4800 ms replaces the first and stays its own full time', async () => {
  const ws = workspace(['Uno', 'Dos']);
  const page = await freshPage({ [STORE_KEY]: JSON.stringify(ws) });
  await page.clock.install();
  await openApp(page, `${server.origin}/`);
  await fillStorage(page);
  // From here the page's time moves only when the test moves it.
  await page.clock.pauseAt(Date.now() + 60000);
  const shown = () => page.locator('#toast.show').count();
  await switchTo(page, ws.projects[1].id);
  assert.equal(await shown(), 1);
  await page.clock.runFor(3000);
  await switchTo(page, ws.projects[1].id);
  await page.clock.runFor(4799);
  assert.equal(await shown(), 1, 'the first message must not hide the second');
  await page.clock.runFor(1);
  assert.equal(await shown(), 0);
  // The clock belongs to the whole browser context: let time flow again.
  await page.clock.resume();
  await page.close();
});

test('a dialog keeps the focus inside, and Escape closes it without saving', async () => {
  const page = await freshPage();
  await openApp(page, `${server.origin}/`);
  await page.getByRole('button', { name: 'Nuevo proyecto' }).click();
  const dialog = page.getByRole('dialog', { name: 'Nuevo proyecto' });
  await page.waitForFunction(() => document.activeElement?.dataset.action === 'dismiss'
    && document.activeElement.closest('.modal-header'));
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('type')), 'submit');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.closest('.modal-header') !== null), true);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.name), 'name');
  await page.keyboard.type('Sin guardar');
  await page.keyboard.press('Escape');
  assert.equal(await dialog.count(), 0);
  assert.equal(await page.evaluate(() => document.body.classList.contains('modal-open')), false);
  assert.equal(JSON.parse(await stored(page)).projects.length, 1);
  await page.close();
});

test('at phone width the bottom bar shows and the menu slides in and closes after a choice', async () => {
  const page = await freshPage({}, { width: 390, height: 844 });
  await openApp(page, `${server.origin}/`);
  assert.equal(await page.locator('.bottom-nav').isVisible(), true);
  assert.equal(await page.locator('.export-top').isVisible(), false);
  const left = () => page.evaluate(() => document.getElementById('sidebar').getBoundingClientRect().right);
  assert.ok(await left() <= 0, 'the menu starts off screen');
  await page.click('.mobile-menu');
  await page.waitForFunction(() => document.getElementById('sidebar').getBoundingClientRect().left >= 0);
  await page.click('.sidebar .nav-link[data-view="hot"]');
  assert.equal(await page.locator('#sidebar.open').count(), 0);
  assert.equal(await page.locator('.bottom-nav button.active').innerText(), 'Revisiones');
  await page.click('.bottom-nav [data-view="findings"]');
  assert.equal(await page.locator('.bottom-nav button.active').innerText(), 'Hallazgos');
  await page.close();
});

test('going offline turns the connection label and dot without any action', async () => {
  const page = await freshPage();
  await openApp(page, `${server.origin}/`);
  await browser.context.setOffline(true);
  try {
    await page.waitForSelector('.connection .dot.offline');
    assert.match(await page.locator('.connection').innerText(), /Sin conexión/);
  } finally {
    await browser.context.setOffline(false);
  }
  await page.waitForSelector('.connection .dot:not(.offline)');
  await page.close();
});

test('a click whose press a background redraw falls into still reaches its button, and the redraw follows', async () => {
  const page = await freshPage();
  await openApp(page, `${server.origin}/`);
  const link = page.locator('.sidebar .nav-link[data-view="findings"]');
  const box = await link.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  // The connection dropping redraws the page, as a save reaching the host would.
  await browser.context.setOffline(true);
  try {
    await page.waitForFunction(() => !navigator.onLine);
    await page.mouse.up();
    await page.waitForSelector('.sidebar .nav-link.active[data-view="findings"]', { timeout: 5000 });
    await page.waitForSelector('.connection .dot.offline');
  } finally {
    await browser.context.setOffline(false);
  }
  await page.close();
});
