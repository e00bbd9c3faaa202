// Shared steps of the evidence-store journeys: small generated photographs,
// an old workspace holding them inline, and what the page keeps in the
// browser (its workspace, its evidence contents).
import { createProject } from '../../page/model/index.js';
import { CHECKLISTS } from '../../page/catalogue/index.js';
export { browserContentNames } from './records-support.mjs';
export { digest as sha256 } from './host/state-session.mjs';

// `count` distinct JPEG photographs of `width` × ¾ `width`, drawn by the
// browser: each its own colour and number.
export async function drawnJpegs(page, count, width) {
  const drawn = await page.evaluate(async ([n, w]) => {
    const canvas = new OffscreenCanvas(w, (w * 3) / 4);
    const context = canvas.getContext('2d');
    const out = [];
    for (let i = 0; i < n; i += 1) {
      context.fillStyle = `hsl(${(i * 37) % 360} 60% 45%)`;
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.fillStyle = '#fff';
      context.font = `${canvas.height / 3}px sans-serif`;
      context.fillText(String(i), 4, canvas.height / 2);
      const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.8 })).arrayBuffer());
      let binary = '';
      for (const b of bytes) binary += String.fromCharCode(b);
      out.push(btoa(binary));
    }
    return out;
  }, [count, width]);
  return drawn.map((base64) => Buffer.from(base64, 'base64'));
}

// `count` small photographs as data URLs, as older versions kept them inline.
export async function generatedPhotos(page, count, width = 64) {
  return (await drawnJpegs(page, count, width)).map((bytes) => `data:image/jpeg;base64,${bytes.toString('base64')}`);
}

// A project as an older version kept it: every photograph inline in a record.
export function inlineProject(photos, name = 'Planta Las Vertientes') {
  const p = createProject({ name, site: 'Calama', responsible: 'Ana Soto', readinessRevision: 2 }, CHECKLISTS);
  p.findings = [];
  p.audit = [{ id: 'a1', at: '2026-10-01T10:00:00.000Z', message: 'Proyecto creado', actor: 'Ana Soto' }];
  photos.forEach((dataUrl, i) => {
    const record = p.records[i % p.records.length];
    const size = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64').length;
    record.evidenceFiles.push({ id: `foto-${i}`, name: `foto-${i}.jpg`, type: 'image/jpeg', size, dataUrl });
  });
  return p;
}

export const filesOf = (project) => project.records.flatMap((r) => r.evidenceFiles);

