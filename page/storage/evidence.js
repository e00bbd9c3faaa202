// Evidence files picked in the record form: type and size checks, photographs
// reduced for field use, everything read as base64 data URLs into the working
// copy of the open record form. Nothing is stored until the form is saved.
import { ui, showMessage } from '../state.js';
import { pageId } from '../editing/page-id.js';
import { esc, icon, button, number } from '../views/helpers.js';
import { triggerDownload } from './store.js';
import { pickRefusal, documentType, jpegName, dataUrlBytes, safeDataUrl } from './evidence-rules.js';

export { safeDataUrl };
const MAX_IMAGE_SIDE = 1280;
const JPEG_QUALITY = 0.78;
const READ_MESSAGE = 'No se pudo leer el archivo.';

// The content of a file as a data URL of the given type. The payload is taken
// from the reader and the prefix written here, so the stored type is exactly
// the one decided for the file, whatever the browser would have put there.
export function fileAsDataUrl(file, type = file.type) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const text = String(reader.result);
      const comma = text.indexOf(',');
      resolve(`data:${type};base64,${comma < 0 ? '' : text.slice(comma + 1)}`);
    };
    reader.onerror = () => reject(new Error(READ_MESSAGE));
    reader.readAsDataURL(file);
  });
}

function canDecodeImages() {
  return typeof createImageBitmap === 'function' && typeof document !== 'undefined';
}

// The photograph brought down to at most 1280 px on its longest side and
// re-encoded as a still JPEG (an animation keeps its first frame).
export async function imageFile(file) {
  const bitmap = await createImageBitmap(file);
  let dataUrl;
  try {
    const factor = Math.min(1, MAX_IMAGE_SIDE / Math.max(bitmap.width, bitmap.height));
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(bitmap.width * factor);
    canvas.height = Math.round(bitmap.height * factor);
    const context = canvas.getContext('2d');
    // JPEG has no transparency: transparent areas become white, not black.
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    dataUrl = canvas.toDataURL('image/jpeg', JPEG_QUALITY);
  } finally {
    bitmap.close();
  }
  if (!dataUrl.startsWith('data:image/jpeg;base64,')) throw new Error('La imagen no se pudo convertir.');
  return { id: pageId(), name: jpegName(file.name), type: 'image/jpeg', size: dataUrlBytes(dataUrl), dataUrl };
}

async function asIs(file, type) {
  const dataUrl = await fileAsDataUrl(file, type);
  return { id: pageId(), name: file.name, type, size: file.size, dataUrl };
}

async function evidenceFor(file) {
  if (file.type.startsWith('image/') && canDecodeImages()) {
    try {
      return await imageFile(file);
    } catch {
      return asIs(file, file.type);
    }
  }
  return asIs(file, documentType(file));
}

export function redrawPreviews() {
  const area = document.getElementById('files-preview');
  if (area && ui.editing && ui.editing.type === 'record') area.innerHTML = filePreviews(ui.editing.files);
}

// Adds the picked files, one after another, to the working copy of the open
// record form. The first refused file ends the batch with its message; the
// files added before it stay. A result that arrives after its form was closed
// or replaced (even by a new form of the same record) is dropped.
export async function addFiles(files) {
  const context = ui.editing;
  if (!context || context.type !== 'record') return;
  for (const file of Array.from(files)) {
    const refusal = pickRefusal(file);
    if (refusal) throw new Error(refusal);
    const evidence = await evidenceFor(file);
    if (ui.editing !== context) return;
    context.files.push(evidence);
  }
  redrawPreviews();
  showMessage('Evidencia lista. Guarda la revisión para conservarla.');
}

function fileCard(file) {
  const safe = safeDataUrl(file.dataUrl);
  const name = esc(file.name);
  const preview = safe && String(file.type || '').startsWith('image/')
    ? `<img src="${esc(file.dataUrl)}" alt="${name}">`
    : icon('file', 34);
  const id = `data-id="${esc(file.id)}"`;
  const download = safe ? button('Descargar', 'download-file', id, 'small soft', 'download') : '';
  return `<div class="file-card">${preview}<div class="file-name" title="${name}">${name}</div>`
    + `<small>${number((Number(file.size) || 0) / 1024)} KB</small>`
    + `<div class="file-actions">${button('Quitar', 'remove-file', id, 'small', 'trash')}${download}</div></div>`;
}

export function filePreviews(files) {
  return (files || []).map(fileCard).join('');
}

function dataUrlBlob(dataUrl, type) {
  const binary = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type });
}

// Offers a pending evidence file of an accepted kind as a download.
export function downloadFile(id) {
  const file = ui.editing && ui.editing.type === 'record'
    ? ui.editing.files.find((f) => f.id === id) : undefined;
  if (!file || !safeDataUrl(file.dataUrl)) return;
  const type = file.type || file.dataUrl.slice(5, file.dataUrl.indexOf(';'));
  triggerDownload(dataUrlBlob(file.dataUrl, type), file.name, type);
}

// Drops a pending file from the open record form; stored only when saved.
export function removeFile(id) {
  if (!ui.editing || ui.editing.type !== 'record') return;
  ui.editing.files = ui.editing.files.filter((f) => f.id !== id);
  redrawPreviews();
}
