// Which versions one copy of a project made after it parted from another copy.
//
// Every stored change stamps the items it changes and, in the same step, writes
// its audit entry with a time at or after those stamps; a backup carries its
// project's whole audit list, and an import or a combination keeps it. So the
// change behind an item's version is the first audit entry of its own copy at
// or after the item's time, and the other copy saw that change exactly when it
// holds that entry (same id). The entries both copies hold are their shared
// history up to the export that parted them (the export's own "Respaldo
// exportado" entry and the importer's "Proyecto importado desde respaldo" are
// held by one side only, and no item changes with them); after a combination the
// entries brought in count as seen, so repeated exchanges work out the same way.
// A version whose entry the other copy lacks, or whose entry cannot be found (no
// valid time, or the entry has fallen off the capped list), counts as changed
// since the copies parted: when in doubt, a difference is listed as a conflict.
import { listOf } from './lookups.js';
import { isObject } from './rules.js';

function timeOf(text) {
  return typeof text === 'string' ? Date.parse(text) : Number.NaN;
}

// When an item last changed: its updatedAt or, for a finding the commit path
// reopened, reopenedAt, whichever is later; an item never updated counts from
// its creation. NaN when it records no valid time.
export function changeTime(item) {
  const times = [timeOf(item.updatedAt), timeOf(item.reopenedAt)].filter(Number.isFinite);
  return times.length > 0 ? Math.max(...times) : timeOf(item.createdAt);
}

// A test of the items of `own`: whether their version was made after `own`
// parted from `other`.
export function changedSinceParting(own, other) {
  const held = new Set(listOf(other, 'audit').filter(isObject).map((entry) => entry.id));
  const entries = listOf(own, 'audit').filter(isObject)
    .map((entry) => ({ time: timeOf(entry.at), seen: held.has(entry.id) }))
    .filter((entry) => Number.isFinite(entry.time))
    .sort((a, b) => a.time - b.time);
  return (item) => {
    const time = changeTime(item);
    if (!Number.isFinite(time)) return true;
    let low = 0;
    let high = entries.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (entries[middle].time < time) low = middle + 1;
      else high = middle;
    }
    return low === entries.length || !entries[low].seen;
  };
}
