// One Chromium per test process, shared by the file's cases, each case in a
// fresh browser context of its own (empty storage, no worker, no cache).
// Installability needs a real profile: `launchBrowser` of the harness gives one.
import { before, after, beforeEach, afterEach } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH, startStaticServer } from './harness.mjs';

let shared;

function sharedBrowser() {
  shared ??= chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return shared;
}

after(async () => {
  if (shared) await (await shared).close();
});

// A fresh context of the shared Chromium, shaped like the harness's profile:
// { context, close }.
export async function openContext(options = {}) {
  const context = await (await sharedBrowser()).newContext({ acceptDownloads: true, ...options });
  return { context, close: () => context.close() };
}

// For the tests of one file: the static server, started once, and a fresh
// context for every case, handed to `receive` as { server, browser } before
// each case and closed after it.
export function useStaticBrowser(receive) {
  let server;
  let browser;
  before(async () => { server = await startStaticServer(); });
  beforeEach(async () => {
    browser = await openContext();
    await receive({ server, browser });
  });
  afterEach(async () => { await browser?.close(); });
  after(async () => { await server?.close(); });
}
