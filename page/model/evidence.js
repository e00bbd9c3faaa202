// Rules for evidence files: a named file whose content is a base64 data URL, at
// most 8 MiB each and 25 MiB for the whole project.
import { MAX_EVIDENCE_FILE_BYTES, MAX_EVIDENCE_TOTAL_BYTES } from './constants.js';
import { isObject, hasText } from './rules.js';
import { objectsOf } from './lookups.js';

// Optional media type without parameters, then the base64 payload.
const DATA_URL = /^data:(?:[A-Za-z0-9][A-Za-z0-9_.+-]*\/[A-Za-z0-9_.+-]+)?;base64,([A-Za-z0-9+/]*={0,2})$/;

function decodedLength(payload) {
  const padding = payload.endsWith('==') ? 2 : payload.endsWith('=') ? 1 : 0;
  return (payload.length / 4) * 3 - padding;
}

// A stored file never changes (it is frozen once saved), so what was found in
// it is kept: a project's files are inspected on every update.
const inspected = new WeakMap();

// Reasons why one evidence file is not acceptable, and its size as far as it can
// be known: the decoded length of its content, else its declared size, else 0.
export function fileInspection(file) {
  if (!isObject(file) || !Object.isFrozen(file)) return inspectFile(file);
  let found = inspected.get(file);
  if (found === undefined) {
    found = Object.freeze(inspectFile(file));
    Object.freeze(found.issues);
    inspected.set(file, found);
  }
  return found;
}

function inspectFile(file) {
  if (!isObject(file) || !hasText(file.name)) {
    return { issues: ['Un archivo de evidencia debe tener un nombre.'], bytes: 0 };
  }
  const issues = [];
  const { size, dataUrl } = file;
  const sizeValid = Number.isSafeInteger(size) && size >= 0;
  if (size !== undefined && !sizeValid) issues.push('El tamaño declarado del archivo no es válido.');
  let bytes = sizeValid ? size : 0;
  if (dataUrl !== undefined && dataUrl !== '') {
    const match = typeof dataUrl === 'string' ? DATA_URL.exec(dataUrl) : null;
    if (typeof dataUrl !== 'string') {
      issues.push('El contenido del archivo debe ser una URL de datos base64.');
    } else if (!match || match[1].length % 4 !== 0) {
      issues.push('El contenido del archivo no es base64 válido.');
    } else {
      bytes = decodedLength(match[1]);
      if (size !== undefined && size !== bytes) issues.push('El tamaño del archivo no coincide con su contenido.');
    }
  }
  if (bytes > MAX_EVIDENCE_FILE_BYTES) issues.push('Cada evidencia debe pesar como máximo 8 MiB.');
  return { issues, bytes };
}

// Every evidence problem of a project, each tied to its record (null for the
// project-wide limit), and the total size of its evidence.
export function evidenceInspection(project) {
  const issues = [];
  let total = 0;
  for (const record of objectsOf(project, 'records')) {
    if (!Array.isArray(record.evidenceFiles)) {
      issues.push({ recordId: record.id, reason: 'La evidencia de archivos debe ser un arreglo.' });
      continue;
    }
    for (const file of record.evidenceFiles) {
      const inspection = fileInspection(file);
      total += inspection.bytes;
      for (const reason of inspection.issues) issues.push({ recordId: record.id, reason });
    }
  }
  if (total > MAX_EVIDENCE_TOTAL_BYTES) {
    issues.push({ recordId: null, reason: 'Las evidencias del proyecto superan el límite total de 25 MiB.' });
  }
  return { total, issues };
}
