// Offline cache worker: keeps the page (the app shell) and its companion files
// so that the application opens without a connection after one online visit.
// The page build bundles it into web/sw.js.
import { APP_VERSION, RELEASE_DATE } from '../catalogue/version.js';

const CACHE_PREFIX = 'vl-comisionamiento-';
// A new release gets a new cache, whose activation clears those of earlier ones.
const CACHE = `${CACHE_PREFIX}v${APP_VERSION.replaceAll('.', '-')}-${RELEASE_DATE.replaceAll('-', '')}`;
const STATIC = ['./icon.svg', './icon-192.png', './icon-512.png', './manifest.webmanifest', './Velmora_Comisionamiento.html'];
const SHELL_MARKER = 'VLCommissioning';
const SHELL_KEY = './';
const OFFLINE_TEXT = 'Abre la aplicación con conexión para prepararla para uso offline.';

const staticPaths = new Set(STATIC.map((entry) => new URL(entry, self.location).pathname));

async function isAppShell(response) {
  return response.ok && (await response.clone().text()).includes(SHELL_MARKER);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const shell = await fetch(SHELL_KEY, { credentials: 'include' });
    if (!(await isAppShell(shell))) throw new Error('App shell not available');
    await cache.put(SHELL_KEY, shell);
    for (const entry of STATIC) {
      try {
        const response = await fetch(entry);
        if (response.ok) await cache.put(entry, response);
      } catch {
        // A companion that cannot be fetched now is fetched from the network later.
      }
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names
      .filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name)));
    await self.clients.claim();
  })());
});

// The network answer is given whenever the network gave one: only a failed
// fetch falls back to the stored shell. Keeping a fresh copy is a side task, so
// a failure there (a full cache, a body that cannot be read for the marker)
// leaves the previous copy in place and the fresh page still shown.
async function networkFirstNavigation(request) {
  let response;
  try {
    response = await fetch(request);
  } catch {
    return offlineAnswer();
  }
  try {
    await keepAsShell(response);
  } catch {
    // The stored shell stays the previous copy.
  }
  return response;
}

async function keepAsShell(response) {
  const type = response.headers.get('Content-Type') || '';
  if (type.includes('text/html') && await isAppShell(response)) {
    const cache = await caches.open(CACHE);
    await cache.put(SHELL_KEY, response.clone());
  }
}

async function offlineAnswer() {
  const cache = await caches.open(CACHE);
  const shell = await cache.match(SHELL_KEY);
  return shell || new Response(OFFLINE_TEXT, {
    status: 503,
    headers: { 'Content-Type': 'text/plain;charset=utf-8' },
  });
}

async function cacheFirst(request) {
  const cache = await caches.open(CACHE);
  return (await cache.match(request)) || fetch(request);
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.startsWith('/api/')) return;
  if (request.mode === 'navigate') {
    event.respondWith(networkFirstNavigation(request));
  } else if (staticPaths.has(url.pathname)) {
    event.respondWith(cacheFirst(request));
  }
});
