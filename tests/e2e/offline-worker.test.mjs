// The offline cache worker in a real Chromium against a static server: what it
// stores, what it answers without a connection and which requests it leaves alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { startStaticServer, WEB_DIR } from '../support/harness.mjs';
import { openContext } from '../support/browser.mjs';

const CACHE = 'vl-comisionamiento-v1-4-1-20261022';
const STATIC = ['/icon.svg', '/icon-192.png', '/icon-512.png', '/manifest.webmanifest', '/Velmora_Comisionamiento.html'];

let browser;
let page;
let server;
let indexHtml;
// What the static server answers for "/" instead of the real page, when set.
let shellAnswer = null;
// Paths the static server was asked for, in order.
let served = [];

before(async () => {
  indexHtml = await readFile(path.join(WEB_DIR, 'index.html'), 'utf8');
  server = await startStaticServer({
    override: async (req, res) => {
      served.push(`${req.method} ${new URL(req.url, 'http://x').pathname}`);
      const url = new URL(req.url, 'http://x');
      if (url.pathname.startsWith('/api/')) {
        res.writeHead(200, { 'Content-Type': 'text/plain' }).end('api');
        return true;
      }
      if (url.pathname === '/' && shellAnswer) {
        res.writeHead(shellAnswer.status, { 'Content-Type': shellAnswer.type }).end(shellAnswer.body);
        return true;
      }
      return false;
    },
  });
  browser = await openContext();
  page = await browser.context.newPage();
  await page.goto(`${server.origin}/`);
  await waitForOfflineReady(page);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

function waitForOfflineReady(p) {
  return p.waitForFunction(() => document.querySelector('.connection')?.textContent.includes(' · Offline listo'));
}

// Whole pages are compared without printing them.
function assertShell(actual, expected, what) {
  assert.ok(actual === expected, `${what}: got ${actual === null ? 'nothing' : `${actual.length} characters starting ${JSON.stringify(actual.slice(0, 40))}`}`);
}

// The text stored as the app shell, or null.
function storedShell(p) {
  return p.evaluate(async (name) => {
    const response = await (await caches.open(name)).match(new URL('/', location.origin).href);
    return response ? response.text() : null;
  }, CACHE);
}

test('the first online visit stores the page and every companion file', async () => {
  const keys = await page.evaluate(async (name) => {
    const requests = await (await caches.open(name)).keys();
    return requests.map((r) => new URL(r.url).pathname).sort();
  }, CACHE);
  assert.deepEqual(keys, ['/', ...STATIC].sort());
  assertShell(await storedShell(page), indexHtml, 'first visit');
});

test('offline, a reload and any other address in the scope open the stored page', async () => {
  await browser.context.setOffline(true);
  try {
    served = [];
    await page.reload();
    await page.waitForSelector('.app-layout');
    await waitForOfflineReady(page);
    assert.match(await page.locator('.connection').innerText(), /^Sin conexión · Offline listo$/);

    // Navigations are answered before the companion files, so even the portable
    // copy's own name gives the stored page, head links included.
    for (const address of ['/Velmora_Comisionamiento.html', '/otra/ruta?x=1']) {
      const response = await page.goto(`${server.origin}${address}`);
      assert.equal(response.fromServiceWorker(), true, address);
      assertShell(await response.text(), indexHtml, address);
      await page.waitForSelector('.app-layout');
    }
    assert.deepEqual(served, [], 'nothing reached the server while offline');

    // Without a stored page (the browser evicted it) the worker explains itself.
    await page.evaluate(async (name) => (await caches.open(name)).delete(new URL('/', location.origin).href), CACHE);
    const bare = await page.goto(`${server.origin}/`);
    assert.equal(bare.status(), 503);
    assert.equal(bare.headers()['content-type'], 'text/plain;charset=utf-8');
    assert.equal(await bare.text(), 'Abre la aplicación con conexión para prepararla para uso offline.');
  } finally {
    await browser.context.setOffline(false);
  }
  await page.goto(`${server.origin}/`);
  await waitForOfflineReady(page);
});

test('an online load refreshes the stored page only with a real copy of it', async () => {
  const refreshed = indexHtml.replace('<title>', '<!-- nueva versión --><title>');
  const cases = [
    ['error status', { status: 500, type: 'text/html; charset=utf-8', body: `<!-- error -->${indexHtml}` }, indexHtml],
    ['page without the app marker', { status: 200, type: 'text/html; charset=utf-8', body: '<!doctype html><p>Inicia sesión</p>' }, indexHtml],
    ['not HTML', { status: 200, type: 'text/plain; charset=utf-8', body: indexHtml }, indexHtml],
    ['a newer copy of the page', { status: 200, type: 'text/html; charset=utf-8', body: refreshed }, refreshed],
  ];
  try {
    for (const [name, answer, expected] of cases) {
      shellAnswer = answer;
      const response = await page.goto(`${server.origin}/`);
      assert.equal(response.status(), answer.status, `${name}: the network answer is shown`);
      assertShell(await response.text(), answer.body, `${name}: the network answer is shown`);
      assertShell(await storedShell(page), expected, `${name}: stored page`);
    }
  } finally {
    shellAnswer = null;
  }
  await page.goto(`${server.origin}/`);
  await waitForOfflineReady(page);
  assertShell(await storedShell(page), indexHtml, 'restored page');
});

test('a fresh page is shown even when keeping a copy of it fails', async () => {
  const [worker] = browser.context.serviceWorkers();
  assert.ok(worker, 'the worker is running');
  const refreshed = indexHtml.replace('<title>', '<!-- copia que no se guarda --><title>');
  // Each fault is put into the running worker, then taken out again.
  const faults = [
    ['the cache is full', 'Cache', 'put'],
    ['the body cannot be read for the marker', 'Response', 'text'],
  ];
  for (const [name, owner, method] of faults) {
    await worker.evaluate(([o, m]) => {
      const proto = self[o].prototype;
      self.__original = proto[m];
      proto[m] = () => Promise.reject(new DOMException('Quota exceeded', 'QuotaExceededError'));
    }, [owner, method]);
    shellAnswer = { status: 200, type: 'text/html; charset=utf-8', body: refreshed };
    try {
      const response = await page.goto(`${server.origin}/`);
      assert.equal(response.status(), 200, `${name}: status`);
      assertShell(await response.text(), refreshed, `${name}: the network answer is shown`);
      assertShell(await storedShell(page), indexHtml, `${name}: the previous copy stays stored`);
    } finally {
      shellAnswer = null;
      await worker.evaluate(([o, m]) => { self[o].prototype[m] = self.__original; }, [owner, method]);
    }
  }
  await page.goto(`${server.origin}/`);
  await waitForOfflineReady(page);
});

test('POST, /api/ and other origins bypass the worker; companion files come from the cache', async () => {
  const other = await startStaticServer();
  try {
    const cases = [
      ['GET of a companion file', () => page.evaluate(() => fetch('./icon.svg').then((r) => r.status)), '/icon.svg', true],
      ['POST to a companion path', () => page.evaluate(() => fetch('./icon.svg', { method: 'POST', body: 'x' }).then((r) => r.status)), '/icon.svg', false],
      ['GET under /api/', () => page.evaluate(() => fetch('/api/state').then((r) => r.status)), '/api/state', false],
      ['GET on another origin', () => page.evaluate((o) => fetch(`${o}/icon.svg`, { mode: 'no-cors' }).then((r) => r.type), other.origin), '/icon.svg', false],
    ];
    for (const [name, run, pathname, fromWorker] of cases) {
      const response = page.waitForResponse((r) => new URL(r.url()).pathname === pathname);
      await run();
      assert.equal((await response).fromServiceWorker(), fromWorker, name);
    }
    const navigation = await page.goto(`${server.origin}/api/state`);
    assert.equal(navigation.fromServiceWorker(), false, 'navigation under /api/');
    assert.equal(await navigation.text(), 'api');
  } finally {
    await other.close();
  }
  await page.goto(`${server.origin}/`);
  await waitForOfflineReady(page);
});

test('activation deletes the caches of earlier releases and nothing else', async () => {
  const fresh = await startStaticServer();
  const tab = await browser.context.newPage();
  try {
    // The icon is a document of the new origin that registers no worker.
    await tab.goto(`${fresh.origin}/icon.svg`);
    const foreign = ['vl-comisionamiento-v1-4-0-20260901', 'vl-comisionamiento-v0-9-0-20250101', 'vl-comisionamiento', 'otra-aplicacion-v1', 'VL-COMISIONAMIENTO-v1'];
    await tab.evaluate(async (names) => { for (const n of names) await caches.open(n); }, foreign);
    await tab.goto(`${fresh.origin}/`);
    await waitForOfflineReady(tab);
    const names = await tab.evaluate(() => caches.keys());
    assert.deepEqual(names.sort(), [CACHE, 'vl-comisionamiento', 'otra-aplicacion-v1', 'VL-COMISIONAMIENTO-v1'].sort());
  } finally {
    await tab.close();
    await fresh.close();
  }
});
