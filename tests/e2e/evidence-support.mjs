// Shared steps of the evidence-store journeys: small generated photographs,
// an old workspace holding them inline, and what the page keeps in the
// browser (its workspace, its evidence contents).
import { createProject } from '../../page/model/index.js';
import { CHECKLISTS } from '../../page/catalogue/index.js';
export { browserContentNames } from './records-support.mjs';
export { digest as sha256 } from './host/state-session.mjs';

// `count` distinct small JPEG photographs drawn by the browser, as data URLs.
export async function generatedPhotos(page, count, width = 64) {
  return page.evaluate(async ([n, w]) => {
    const canvas = new OffscreenCanvas(w, (w * 3) / 4);
    const g = canvas.getContext('2d');
    const urls = [];
    for (let i = 0; i < n; i += 1) {
      g.fillStyle = `hsl(${(i * 37) % 360} 70% 50%)`;
      g.fillRect(0, 0, canvas.width, canvas.height);
      g.fillStyle = `hsl(${(i * 91) % 360} 60% 30%)`;
      g.fillRect((i % 7) * 4, (i % 5) * 4, w / 3, w / 4);
      const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.8 });
      urls.push(await new Promise((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.readAsDataURL(blob);
      }));
    }
    return urls;
  }, [count, width]);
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

