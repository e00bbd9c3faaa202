// Site records that the readiness upgrade made on each copy separately: one
// asset, one template, two random ids. They are one record, kept on both
// devices under the smaller of the two ids, with the findings and tombstones
// that name it.
import { templateKey } from './consistency.js';
import { listOf } from './lookups.js';

function renamed(project, renames) {
  const rename = (id) => renames.get(id) ?? id;
  const records = project.records.map((record) => (renames.has(record.id) ? { ...record, id: rename(record.id) } : record));
  const findings = listOf(project, 'findings')
    .map((finding) => (renames.has(finding.recordId) ? { ...finding, recordId: rename(finding.recordId) } : finding));
  const deletions = listOf(project, 'deletions')
    .map((grave) => (renames.has(grave.recordId) ? { ...grave, recordId: rename(grave.recordId) } : grave));
  return { ...project, records, findings, deletions };
}

export function alignedRecords(mine, theirs) {
  const mineIds = new Set(mine.records.map((record) => record.id));
  const theirsIds = new Set(theirs.records.map((record) => record.id));
  const mineByTemplate = new Map(mine.records.filter((record) => !theirsIds.has(record.id))
    .map((record) => [templateKey(record), record]));
  const renames = new Map();
  for (const record of theirs.records) {
    if (mineIds.has(record.id)) continue;
    const match = mineByTemplate.get(templateKey(record));
    if (match === undefined) continue;
    const [kept, dropped] = match.id < record.id ? [match.id, record.id] : [record.id, match.id];
    renames.set(dropped, kept);
  }
  if (renames.size === 0) return { mine, theirs };
  return { mine: renamed(mine, renames), theirs: renamed(theirs, renames) };
}
