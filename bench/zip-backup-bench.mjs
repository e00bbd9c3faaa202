// Times the ZIP backup of a plant-scale project against Debian's zip and
// unzip on the same files, and follows the memory each side holds.
// The project has about 2,000 records and, by default, 5,000 photographs of
// about 180 KB (incompressible, as JPEG is) with a 12 KB thumbnail each; the
// contents are files named by their SHA-256 in a folder, as the host keeps them.
// Export: the page's ZIP writer reading each content from that folder; import:
// the page's ZIP reader with every check, putting each content back into a
// second folder. Reference: `zip -0 -r` of the contents folder plus the
// project text, and `unzip` of that archive. Node keeps a Blob in process
// memory (a browser pages large ones to disk), so the export's resident size
// includes the finished archive; the JavaScript heap is the bounded figure.
// Run: node bench/zip-backup-bench.mjs [photographs]   (needs zip and unzip)
import { execFileSync } from 'node:child_process';
import { randomBytes, createHash } from 'node:crypto';
import { mkdtemp, mkdir, writeFile, rm, readdir } from 'node:fs/promises';
import { openAsBlob, createWriteStream } from 'node:fs';
import { Readable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { CHECKLISTS } from '../page/catalogue/index.js';
import { createProject } from '../page/model/index.js';
import { zipBackup } from '../page/storage/backup-zip.js';
import { readBackup } from '../page/storage/backup-read.js';
import { backupText } from '../page/storage/backup-file.js';
import { sha256Hex } from '../page/storage/backup-evidence.js';

const PHOTOS = Number(process.argv[2] || 5000);
const PHOTO_BYTES = 180 * 1024;
const THUMB_BYTES = 12 * 1024;
const AT = '2026-10-20T12:00:00.000Z';
const MB = 1e6;

const root = await mkdtemp(path.join(tmpdir(), 'vl-zip-bench-'));
const held = path.join(root, 'evidencias');
const restored = path.join(root, 'restaurado');
await mkdir(held);
await mkdir(restored);

function peakMemory() {
  const peak = { rss: 0, heap: 0 };
  const sample = () => {
    const { rss, heapUsed } = process.memoryUsage();
    peak.rss = Math.max(peak.rss, rss);
    peak.heap = Math.max(peak.heap, heapUsed);
  };
  const timer = setInterval(sample, 20);
  return () => { clearInterval(timer); sample(); return peak; };
}

async function keep(bytes) {
  const sha = createHash('sha256').update(bytes).digest('hex');
  await writeFile(path.join(held, sha), bytes);
  return sha;
}

async function buildProject() {
  const assets = Array.from({ length: 87 }, (_, i) => ({ module: ['pv', 'inverter', 'ess'][i % 3], name: `Equipo ${i + 1}` }));
  const p = { ...createProject({ name: 'Planta 100 MW', responsible: 'Ana Pérez', assets }, CHECKLISTS), findings: [], audit: [] };
  for (let i = 0; i < PHOTOS; i += 1) {
    const photo = randomBytes(PHOTO_BYTES);
    const file = { id: `f${i}`, name: `foto-${i}.jpg`, type: 'image/jpeg', size: photo.length, sha256: await keep(photo), thumbSha256: await keep(randomBytes(THUMB_BYTES)) };
    p.records[i % p.records.length].evidenceFiles.push(file);
  }
  return p;
}

const seconds = (start) => (performance.now() - start) / 1000;
const mb = (bytes) => `${(bytes / MB).toFixed(0)} MB`;

const project = await buildProject();
const contents = (await readdir(held)).length;
await writeFile(path.join(root, 'proyecto.json'), backupText(project, AT));
console.log(`project: ${project.records.length} records, ${PHOTOS} photographs, ${contents} contents`);

let start = performance.now();
let memory = peakMemory();
const blob = await zipBackup(project, AT, { contentBlob: (sha) => openAsBlob(path.join(held, sha)) });
const zipPath = path.join(root, 'respaldo.zip');
await pipeline(Readable.fromWeb(blob.stream()), createWriteStream(zipPath));
const exportTime = seconds(start);
const exportMemory = memory();

start = performance.now();
execFileSync('zip', ['-0', '-q', '-r', path.join(root, 'referencia.zip'), 'proyecto.json', 'evidencias'], { cwd: root });
const zipTime = seconds(start);

start = performance.now();
memory = peakMemory();
const putContent = async (content) => {
  const bytes = new Uint8Array(await content.arrayBuffer());
  const sha = await sha256Hex(bytes);
  await writeFile(path.join(restored, sha), bytes);
  return sha;
};
const read = await readBackup(await openAsBlob(zipPath), { putContent, hasContent: async () => false });
const importTime = seconds(start);
const importMemory = memory();

const unzipped = path.join(root, 'unzip');
start = performance.now();
execFileSync('unzip', ['-q', '-o', path.join(root, 'referencia.zip'), '-d', unzipped]);
const unzipTime = seconds(start);
execFileSync('unzip', ['-tq', zipPath]);

console.log(`archive: ${mb(blob.size)} (zip -0: ${mb((await openAsBlob(path.join(root, 'referencia.zip'))).size)}), readable by unzip -t`);
console.log(`export: ${exportTime.toFixed(1)} s  vs zip -0 -r ${zipTime.toFixed(1)} s  (${(exportTime / zipTime).toFixed(1)}×)  heap peak ${mb(exportMemory.heap)}, resident peak ${mb(exportMemory.rss)}`);
console.log(`import: ${importTime.toFixed(1)} s  vs unzip ${unzipTime.toFixed(1)} s  (${(importTime / unzipTime).toFixed(1)}×)  heap peak ${mb(importMemory.heap)}, resident peak ${mb(importMemory.rss)}`);
console.log(`imported: ${read.project.records.length} records, ${(await readdir(restored)).length} contents checked and stored`);
await rm(root, { recursive: true, force: true });
