// The photo record of a plant on the desktop host: a project of 2,000 records
// holding 5,000 photographs of about 180 KB (each with its thumbnail) in the
// host's evidence folder. Prints, each beside its reference:
// - page start to the overview drawn;
// - a record approval with one photograph already reduced: main-thread time of
//   the submit, and the time until the host holds the photograph and the save,
//   against curl sending the same bytes to the same host;
// - the longest main-thread task while a 4000 × 3000 photograph is reduced;
// - the page's heap after start and after browsing the records' photographs.
//
//   VL_HOST_BIN=build/<dir>/host/velmora-comisionamiento node bench/evidence-bench.mjs
//   VL_BENCH_PHOTOS=1000 for a smaller photo record (default 5000).
import { writeFile, mkdir, rm, readFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import path from 'node:path';
import { loadavg } from 'node:os';
import { createProject } from '../page/model/index.js';
import { CHECKLISTS } from '../page/catalogue/index.js';
import { startHost, launchBrowser, tempDir } from '../tests/support/harness.mjs';

const RECORDS = 2000;
const PHOTOS = Number(process.env.VL_BENCH_PHOTOS || 5000);
const PHOTO_BYTES = 180 * 1024;
const THUMB_BYTES = 9 * 1024;
const RUNS = 5;
const BROWSED = 30;

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (v) => `${v.toFixed(1)} ms`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

// One project of PV assets until it has RECORDS records; its site checks are
// approved, and the photographs are spread over its records. Each content is
// written into the host's evidence folder as the host keeps it.
async function photoRecord(dataDir) {
  const base = createProject({ name: 'Parque FV Atacama', site: 'Diego de Almagro', responsible: 'Ana Soto', readinessRevision: 2, assets: [{ module: 'pv' }] }, CHECKLISTS);
  const [template] = base.assets;
  const project = { ...base, assets: [], records: [], findings: [], audit: [] };
  while (project.records.length < RECORDS) {
    const asset = { ...template, id: `asset-${randomUUID()}`, name: `FV ${project.assets.length + 1}` };
    project.assets.push(asset);
    for (const r of base.records) project.records.push({ ...r, id: `record-${randomUUID()}`, assetId: asset.id, evidenceFiles: [] });
  }
  const folder = path.join(dataDir, 'evidencias');
  await mkdir(folder, { recursive: true });
  const withPhotos = project.records.filter((r) => r.stage !== 'hot');
  for (let i = 0; i < PHOTOS; i += 1) {
    const photo = randomBytes(PHOTO_BYTES);
    const thumb = randomBytes(THUMB_BYTES);
    const [name, thumbName] = [sha256(photo), sha256(thumb)];
    await writeFile(path.join(folder, name), photo);
    await writeFile(path.join(folder, thumbName), thumb);
    withPhotos[i % withPhotos.length].evidenceFiles.push({
      id: randomUUID(), name: `foto-${i + 1}.jpg`, type: 'image/jpeg', size: PHOTO_BYTES, sha256: name, thumbSha256: thumbName,
    });
  }
  const workspace = { schemaVersion: 1, projects: [project], activeId: project.id, savedAt: new Date().toISOString() };
  await writeFile(path.join(dataDir, 'proyectos.json'), JSON.stringify(workspace));
  return { project, withPhotos };
}

// When the overview's heading first appears, measured from the navigation's start.
function watchOverview() {
  new MutationObserver((_, observer) => {
    if (document.querySelector('.app-layout #main-content .page-heading')) {
      window.overviewDrawnAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });
}

// A photograph-like JPEG of the given size, made in the page.
async function makePhoto(page, width, height) {
  await page.evaluate(async ([w, h]) => {
    const canvas = new OffscreenCanvas(w, h);
    const g = canvas.getContext('2d');
    const image = g.createImageData(w, h);
    for (let i = 0; i < image.data.length; i += 4) {
      image.data[i] = (i * 7) % 251;
      image.data[i + 1] = (i * 13) % 241;
      image.data[i + 2] = (i * 3) % 239;
      image.data[i + 3] = 255;
    }
    g.putImageData(image, 0, 0);
    window.benchPhoto = new File([await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.85 })], 'foto.jpg', { type: 'image/jpeg' });
  }, [width, height]);
}

// Picks the photograph made last in the open record form and waits until it
// is reduced and stored, noting the main thread's long tasks meanwhile.
function pickMadePhoto(page) {
  return page.evaluate(async () => {
    const longTasks = [];
    const observer = new PerformanceObserver((list) => { for (const entry of list.getEntries()) longTasks.push(entry.duration); });
    observer.observe({ type: 'longtask' });
    const t0 = performance.now();
    const transfer = new DataTransfer();
    transfer.items.add(window.benchPhoto);
    const input = document.getElementById('record-files');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    while (!document.querySelector('#files-progress li')?.textContent.startsWith('Lista')) {
      await new Promise((resolve) => { setTimeout(resolve, 5); });
    }
    const t1 = performance.now();
    await new Promise((resolve) => { setTimeout(resolve, 50); });
    observer.disconnect();
    return { stored: t1 - t0, longest: Math.max(0, ...longTasks) };
  });
}

async function openPending(page, project, index) {
  const record = project.records.filter((r) => r.stage === 'site')[index];
  await page.click('#sidebar [data-action="navigate"][data-view="site"]');
  await page.waitForSelector(`#main-content .check-row[data-id="${record.id}"]`);
  await page.click(`#main-content .check-row[data-id="${record.id}"]`);
  await page.waitForSelector('#modal-form[data-form="record"]');
  return record;
}

// Submits the open record form: main-thread time to the finished redraw, and
// until the host holds the save.
function submitReview(page) {
  return page.evaluate(async () => {
    const t0 = performance.now();
    document.getElementById('modal-form').requestSubmit();
    await new Promise((resolve) => { const channel = new MessageChannel(); channel.port1.onmessage = resolve; channel.port2.postMessage(0); });
    void document.body.offsetHeight;
    const t1 = performance.now();
    if (document.getElementById('modal-root').childElementCount) throw new Error(document.getElementById('form-error').textContent);
    while (!document.querySelector('.connection').textContent.includes('Guardado en el equipo')) {
      await new Promise((resolve) => { setTimeout(resolve, 5); });
    }
    return { render: t1 - t0, held: performance.now() - t0 };
  });
}

async function heapMiB(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize / 1048576;
}

const dataDir = await tempDir('vl-evidence-bench-');
const started = performance.now();
const { project, withPhotos } = await photoRecord(dataDir);
const generated = performance.now() - started;
const host = await startHost({ dataDir });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(300000);
  await page.addInitScript(watchOverview);
  const startTimes = [];
  for (let i = 0; i < RUNS; i += 1) {
    await page.goto(`${host.origin}/`);
    await page.evaluate(() => window.VLCommissioning.ready);
    await page.waitForFunction(() => window.overviewDrawnAt);
    startTimes.push(await page.evaluate(() => window.overviewDrawnAt));
  }
  const cdp = await browser.context.newCDPSession(page);
  const heapAtStart = await heapMiB(cdp);
  const workspaceBytes = (await readFile(path.join(dataDir, 'proyectos.json'))).length;
  console.log(`load average of the machine: ${loadavg().map((v) => v.toFixed(1)).join(', ')}`);
  console.log(`project: ${project.records.length} records, ${PHOTOS} photographs of ${PHOTO_BYTES / 1024} KB (${mib(PHOTOS * (PHOTO_BYTES + THUMB_BYTES))} with thumbnails) in the host's folder, made in ${(generated / 1000).toFixed(1)} s; workspace file ${mib(workspaceBytes)}`);
  console.log(`page start to the overview drawn (median of ${RUNS}): ${ms(median(startTimes))} (goal ≤ 2000 ms)`);

  // Approvals with one photograph each, picked already reduced (1280 × 960).
  await makePhoto(page, 1280, 960);
  const approvals = { capture: [], render: [], held: [], bytes: 0 };
  for (let i = 0; i < RUNS + 1; i += 1) {
    await openPending(page, project, i);
    await page.click('#modal-form label:has(> input[name="status"][value="pass"])');
    await page.fill('#modal-form [name="responsible"]', 'Ana Soto');
    const { stored } = await pickMadePhoto(page);
    const { render, held } = await submitReview(page);
    if (i === 0) continue; // the first also waits for what the page sent at start
    approvals.capture.push(stored);
    approvals.render.push(render);
    approvals.held.push(stored + held);
  }
  approvals.bytes = await page.evaluate(() => window.benchPhoto.size);

  // curl sending the same: the photograph, a thumbnail and the workspace.
  const token = await page.evaluate(() => window.VLDesktop.token);
  const curlDir = path.join(dataDir, 'curl');
  await mkdir(curlDir);
  const workspaceFile = path.join(curlDir, 'workspace.json');
  await writeFile(workspaceFile, await readFile(path.join(dataDir, 'proyectos.json')));
  const curlTimes = [];
  for (let i = 0; i < RUNS; i += 1) {
    const photo = randomBytes(approvals.bytes);
    const thumb = randomBytes(THUMB_BYTES);
    await writeFile(path.join(curlDir, 'photo'), photo);
    await writeFile(path.join(curlDir, 'thumb'), thumb);
    const headers = ['-H', `X-VL-Token: ${token}`, '-H', `Origin: ${host.origin}`];
    const t0 = performance.now();
    execFileSync('curl', ['-sS', '-f', '-o', '/dev/null', ...headers, '-T', path.join(curlDir, 'photo'), `${host.origin}/api/evidence/${sha256(photo)}`]);
    execFileSync('curl', ['-sS', '-f', '-o', '/dev/null', ...headers, '-T', path.join(curlDir, 'thumb'), `${host.origin}/api/evidence/${sha256(thumb)}`]);
    execFileSync('curl', ['-sS', '-o', '/dev/null', ...headers, '-H', 'Content-Type: application/json',
      '--data-binary', `@${workspaceFile}`, `${host.origin}/api/state`]);
    curlTimes.push(performance.now() - t0);
  }
  const curl = median(curlTimes);
  console.log(`record approval with one reduced photograph of ${(approvals.bytes / 1024).toFixed(0)} KB (median of ${RUNS}): submit to finished redraw ${ms(median(approvals.render))} of main thread (goal ≤ 50 ms); `
    + `photograph stored while the form is open ${ms(median(approvals.capture))}; held by the host after ${ms(median(approvals.held))} = ${(median(approvals.held) / curl).toFixed(2)}× curl (goal ≤ 2×)`);
  console.log(`curl sending the photograph, a thumbnail and the workspace (median of ${RUNS}): ${ms(curl)}`);

  // Those saves came from outside the page: it loads the file again.
  await page.reload();
  await page.evaluate(() => window.VLCommissioning.ready);

  // A 4000 × 3000 photograph reduced while the page keeps working.
  await makePhoto(page, 4000, 3000);
  await openPending(page, project, RUNS + 2);
  const reduction = await pickMadePhoto(page);
  await page.keyboard.press('Escape');
  console.log(`4000 × 3000 photograph reduced and stored in ${ms(reduction.stored)}; longest main-thread task meanwhile ${ms(reduction.longest)} (goal ≤ 50 ms)`);

  // Browsing: the record forms of records with photographs, each showing its thumbnails.
  for (const record of withPhotos.filter((r) => r.stage === 'site').slice(20, 20 + BROWSED)) {
    await page.click('#sidebar [data-action="navigate"][data-view="site"]');
    await page.click(`#main-content .check-row[data-id="${record.id}"]`);
    await page.waitForFunction((n) => {
      const images = [...document.querySelectorAll('#files-preview img')];
      return images.length === n && images.every((img) => img.getAttribute('src') && img.complete);
    }, record.evidenceFiles.length);
    await page.keyboard.press('Escape');
  }
  const heapAfterBrowsing = await heapMiB(cdp);
  console.log(`page heap: ${heapAtStart.toFixed(1)} MiB after start, ${heapAfterBrowsing.toFixed(1)} MiB after browsing the photographs of ${BROWSED} records`);
} catch (error) {
  console.error(`benchmark failed: ${error.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
  await host.stop();
  await rm(dataDir, { recursive: true, force: true });
}
