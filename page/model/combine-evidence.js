// Evidence files of combined records within the limits. Files the project here
// already holds for a record always stay (they fit together, as they do here);
// then the files that come with a version taken from the backup, then the files
// of the other version that the winner never had, in record order, each only
// when it is valid and the project's total stays within its limit.
import { MAX_EVIDENCE_TOTAL_BYTES } from './constants.js';
import { fileInspection } from './evidence.js';
import { listOf, indexById } from './lookups.js';

const OVER_TOTAL = 'Las evidencias del proyecto superarían el límite total de 25 MiB.';

// records: the combined records; extras: record id → files of the other version
// to add. Returns the records with their files and the files left out.
export function budgetEvidence(records, localRecords, extras) {
  const localById = indexById(localRecords);
  let total = 0;
  const arriving = []; // [record, file, extra]
  for (const record of records) {
    const known = new Set(listOf(localById.get(record.id), 'evidenceFiles').map((file) => file?.id));
    for (const file of listOf(record, 'evidenceFiles')) {
      if (known.has(file?.id)) total += fileInspection(file).bytes;
      else arriving.push([record, file, false]);
    }
  }
  for (const record of records) {
    for (const file of extras.get(record.id) ?? []) arriving.push([record, file, true]);
  }
  const kept = new Map(); // record id → files of its own kept, extras added
  const leftOut = [];
  let added = 0;
  for (const [record, file, extra] of arriving) {
    const { issues, bytes } = fileInspection(file);
    const reason = issues[0] ?? (total + bytes > MAX_EVIDENCE_TOTAL_BYTES ? OVER_TOTAL : null);
    if (!kept.has(record.id)) kept.set(record.id, { dropped: new Set(), extra: [] });
    const entry = kept.get(record.id);
    if (reason) {
      if (!extra) entry.dropped.add(file);
      leftOut.push({ recordId: record.id, recordTitle: record.title, fileId: file?.id, name: file?.name, reason });
    } else {
      total += bytes;
      if (extra) {
        entry.extra.push(file);
        added += 1;
      }
    }
  }
  const combined = records.map((record) => {
    const entry = kept.get(record.id);
    if (!entry || (entry.dropped.size === 0 && entry.extra.length === 0)) return record;
    const files = listOf(record, 'evidenceFiles').filter((file) => !entry.dropped.has(file));
    return { ...record, evidenceFiles: [...files, ...entry.extra] };
  });
  return { records: combined, leftOut, added };
}
