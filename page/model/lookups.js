// Lookups of a project's lists, tolerant of lists that are missing or hold
// something other than objects. Rules that look things up by id build one index
// per call, so that they stay linear in the size of the project.
import { isObject } from './rules.js';

export function listOf(holder, member) {
  return isObject(holder) && Array.isArray(holder[member]) ? holder[member] : [];
}

// Whether every element of a list passes the test; unlike Array.prototype.every,
// the holes of a sparse list are tested too (as JSON they would be null).
export function everyElement(list, test) {
  for (let i = 0; i < list.length; i += 1) {
    if (!test(list[i])) return false;
  }
  return true;
}

export function objectsOf(holder, member) {
  return listOf(holder, member).filter(isObject);
}

// Id to the first object with that id, as a search from the front would find it.
export function indexById(list) {
  const index = new Map();
  for (const item of list) {
    if (isObject(item) && !index.has(item.id)) index.set(item.id, item);
  }
  return index;
}

function isExcluded(asset) {
  return isObject(asset) && asset.applicable === false;
}

export function assetFor(project, record) {
  if (!isObject(record)) return undefined;
  return listOf(project, 'assets').find((asset) => isObject(asset) && asset.id === record.assetId);
}

// The records whose asset is not excluded; a record without its asset counts as active.
export function activeRecords(project) {
  const assets = indexById(listOf(project, 'assets'));
  return objectsOf(project, 'records').filter((record) => !isExcluded(assets.get(record.assetId)));
}
