// The "Evidencias" view: per equipment and stage, the evidence files of its
// records at a glance, each opening its record. Drawing it reads no content:
// stored thumbnails are fetched as they come into sight (evidence-pictures.js).
import { STAGE_LABELS } from '../catalogue/index.js';
import { STAGES } from '../model/constants.js';
import { isObject } from '../model/index.js';
import { esc, heading, empty, number } from './helpers.js';
import { moduleDisplay, moduleTitle } from './workflow-markup.js';
import { pictureOf, pictureMarkup, fileIcon, filesOf } from './evidence-pictures.js';
import { KeyedView } from './keyed-list.js';

// Counts by records list: a saved list never changes (saving freezes it), and
// the badge is drawn on every redraw of every view.
const counted = new WeakMap();

// The number of evidence files of the project (the navigation badge).
export function evidenceCount(p) {
  const records = Array.isArray(p.records) ? p.records : [];
  let count = counted.get(records);
  if (count !== undefined) return count;
  count = 0;
  for (const record of records) if (isObject(record)) count += filesOf(record).length;
  if (Object.isFrozen(records)) counted.set(records, count);
  return count;
}

function tile(record, file) {
  const picture = pictureOf(file);
  const label = `${file.name ?? ''} · ${record.title ?? ''}`;
  const image = picture ? pictureMarkup(picture, '', ' class="gallery-picture" width="160" height="120" loading="lazy"') : fileIcon();
  return `<li><button type="button" class="gallery-tile" data-action="record" data-id="${esc(record.id)}" aria-label="${esc(label)}">`
    + `${image}<span class="gallery-name">${esc(file.name)}</span><small>${esc(record.title)}</small></button></li>`;
}

function stageBlock(stage, records) {
  const tiles = records.flatMap((r) => filesOf(r).map((file) => tile(r, file)));
  if (tiles.length === 0) return '';
  const count = tiles.length === 1 ? '1 archivo' : `${number(tiles.length)} archivos`;
  return `<h3 class="gallery-stage">${esc(STAGE_LABELS[stage])} <small>${count}</small></h3><ul class="gallery-grid">${tiles.join('')}</ul>`;
}

function assetBlock(asset, records) {
  const stages = STAGES.map((stage) => stageBlock(stage, records.filter((r) => r.stage === stage))).join('');
  if (!stages) return '';
  const m = moduleDisplay(asset.module);
  return `<section class="panel gallery-asset"><h2>${esc(asset.name || m.label)} <small>${moduleTitle(m)}</small></h2>${stages}</section>`;
}

export function galleryView(p) {
  const byAsset = new Map();
  for (const record of Array.isArray(p.records) ? p.records : []) {
    if (!isObject(record) || filesOf(record).length === 0) continue;
    if (!byAsset.has(record.assetId)) byAsset.set(record.assetId, []);
    byAsset.get(record.assetId).push(record);
  }
  const blocks = (Array.isArray(p.assets) ? p.assets : [])
    .filter((a) => isObject(a) && byAsset.has(a.id))
    .map((a) => [a.id, assetBlock(a, byAsset.get(a.id))])
    .filter(([, markup]) => markup);
  const before = heading('Evidencias', 'Fotografías y documentos de cada equipo y etapa. Elige uno para abrir su revisión.');
  if (blocks.length === 0) {
    return before + empty('Sin evidencias registradas', 'Las fotografías y documentos que adjuntes a las revisiones aparecerán aquí.', '', '');
  }
  // Redrawn, an equipment whose files did not change keeps its pictures as they were loaded.
  return new KeyedView({ before, open: '<div class="gallery-assets">', items: blocks, close: '</div>', after: '' });
}
