// Projects built with the model's own operations, and the page steps the
// report, backup and closure tests share.
import { before, after, beforeEach, afterEach } from 'node:test';
import { startHost, startStaticServer } from '../support/harness.mjs';
import { openContext } from '../support/browser.mjs';
import { openWith } from '../support/app.mjs';
import {
  createProject, updateRecord, canCloseProject, baseAuthorization,
} from '../../page/model/index.js';
import { CHECKLISTS } from '../../page/catalogue/index.js';

// The static server for browser mode and, when asked, a desktop host, started
// before the file's tests and stopped after them; a fresh browser context for
// every test.
export function testEnvironment({ desktop = false } = {}) {
  const env = {};
  before(async () => {
    [env.server, env.host] = await Promise.all([startStaticServer(), desktop ? startHost() : undefined]);
  });
  beforeEach(async () => { env.browser = await openContext(); });
  afterEach(async () => { await env.browser?.close(); });
  after(async () => {
    await env.host?.stop();
    await env.server?.close();
  });
  return env;
}

export const DAY = '2026-10-05';

// A 1×1 PNG and a 2048-byte PDF, as stored evidence files.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const PDF = Buffer.concat([Buffer.from('%PDF-1.4\n'), Buffer.alloc(2048 - 9, 0x20)]).toString('base64');
export function evidenceFiles() {
  return [
    { id: 'ev-foto', name: 'tablero.png', type: 'image/png', size: Buffer.from(PNG, 'base64').length, dataUrl: `data:image/png;base64,${PNG}` },
    { id: 'ev-acta', name: 'acta-pruebas.pdf', type: 'application/pdf', size: 2048, dataUrl: `data:application/pdf;base64,${PDF}` },
  ];
}

export function newProject(fields = {}) {
  const p = createProject({
    name: 'Planta Colina Sur', site: 'Colina, Región Metropolitana', client: 'Agrícola Los Andes',
    responsible: 'Ana Pérez', readinessRevision: 2, ...fields,
  }, CHECKLISTS);
  return { ...p, findings: [], audit: [] };
}

function approval(record) {
  const patch = { status: 'pass', responsible: 'Ana Pérez', date: DAY, evidenceNote: `Acta de ${record.title}` };
  if (record.kind === 'measurement') {
    patch.measurement = {
      value: '12,5',
      unit: record.measurement.unit || 'V',
      criterion: { type: 'numeric', min: 0, max: 1000, reference: 'Manual del fabricante' },
    };
  }
  return patch;
}

// Every record approved with evidence, the authorisation complete, nothing
// left open: the closure is allowed.
export function completeProject(fields = {}) {
  let p = newProject(fields);
  const byStage = (stage) => p.records.filter((r) => r.stage === stage);
  for (const r of [...byStage('site'), ...byStage('cold')]) p = updateRecord(p, r.id, approval(r));
  p = {
    ...p,
    authorization: baseAuthorization({
      operator: 'Luis Soto', authorizedAt: '2026-10-06T09:30', permitConfirmed: true,
      procedureConfirmed: true, energyControlConfirmed: true, reference: 'Permiso PT-118',
    }),
  };
  for (const r of byStage('hot')) p = updateRecord(p, r.id, approval(r));
  const check = canCloseProject(p);
  if (!check.allowed) throw new Error(`fixture not closable: ${check.reasons.join(' ')}`);
  return p;
}

// Opens the page on a workspace of the given projects (browser mode).
export async function openWithProjects(page, origin, projects, activeId = projects[0].id) {
  await openWith(page, origin, { schemaVersion: 1, projects, activeId });
}

export async function showView(page, view) {
  await page.click(`.nav-link[data-view="${view}"]`);
  await page.waitForSelector(`.nav-link.active[data-view="${view}"]`);
}

// Presses the button and gives the downloaded file's name and text.
export async function download(page, selector, timeout = 30000) {
  const [file] = await Promise.all([page.waitForEvent('download', { timeout }), page.click(selector)]);
  const stream = await file.createReadStream();
  const chunks = [];
  for await (const chunk of stream) chunks.push(chunk);
  return { name: file.suggestedFilename(), bytes: Buffer.concat(chunks) };
}

// Chooses a file in the hidden backup picker.
export async function chooseBackup(page, name, bytes) {
  await page.setInputFiles('#import-file', { name, mimeType: 'application/json', buffer: Buffer.from(bytes) });
}

// Waits for the toast to show exactly this text; fails with the text it shows.
export async function expectToast(page, text) {
  try {
    await page.waitForFunction((expected) => {
      const toast = document.getElementById('toast');
      return toast.classList.contains('show') && toast.textContent === expected;
    }, text, { timeout: 5000 });
  } catch {
    throw new Error(`toast "${text}" not shown; it shows "${await page.locator('#toast').textContent()}"`);
  }
}
