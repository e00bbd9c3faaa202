// One list of a combination (assets, records or findings), decided item by item
// by change history alone: a version the other side's history already holds is
// behind and gives way; two versions apart are a conflict, kept as the one that
// prevails on every device and listed; a tombstone removes every version it
// descends from, while a change made apart from a deletion brings the item back.
import {
  contentHistory, historyOf, historyText, mergedHistory, nextHistory, prevails, relation, sameContent,
} from './change-history.js';
import { listOf, indexById } from './lookups.js';
import { LISTS } from './revisions.js';
import { isObject } from './rules.js';

function stamp(item) {
  return typeof item.updatedAt === 'string' ? item.updatedAt : '';
}

// What the conflict table shows of each version.
const VERSION_OF = {
  asset: (asset) => ({ status: asset.applicable === false ? 'excluded' : 'included', value: asset.name, responsible: '',
    updatedAt: stamp(asset) }),
  record: (record) => ({ status: record.status, value: isObject(record.measurement) ? record.measurement.value : '',
    responsible: record.responsible, updatedAt: stamp(record) }),
  finding: (finding) => ({ status: finding.state, value: finding.action ?? '', responsible: finding.owner ?? '',
    updatedAt: stamp(finding) }),
};
const DELETED = { status: 'deleted', value: '', responsible: '', updatedAt: '' };

const titleOf = (kind, item) => (kind === 'asset' ? item.name : item.title);

// Two versions with one revision id but different contents: a copy kept by a
// page without histories changed it. Each gets a revision named by its content,
// so that both devices settle on the same one.
function separated(history, item) {
  return nextHistory(history, contentHistory(item).revision);
}

// Of two versions with the same content, the one both devices keep: the one
// stamped first (two pages that made the same item on their own, such as the
// readiness upgrade's site records, stamped it at different times).
function earlier(mine, theirs) {
  return stamp(theirs) !== '' && (stamp(mine) === '' || stamp(theirs) < stamp(mine)) ? theirs : mine;
}

export function graveKey(kind, id) {
  return `${kind}\n${id}`;
}

// The tombstones of a project by kind and id, evidence files by record.
export function gravesOf(project) {
  const items = new Map();
  const files = new Map();
  for (const grave of listOf(project, 'deletions')) {
    if (grave.kind === 'file') {
      if (!files.has(grave.recordId)) files.set(grave.recordId, []);
      files.get(grave.recordId).push(grave);
    } else {
      items.set(graveKey(grave.kind, grave.id), grave);
    }
  }
  return { items, files };
}

// Whether a tombstone removes the version with history `history`.
export function buries(grave, history) {
  const standing = relation(history, historyOf(grave));
  return standing === 'behind' || standing === 'same';
}

// An item a deletion removed, back with a history that holds the deletion,
// so that the deleting copy takes it too; counted as returned.
function broughtBack(kind, item, grave, run) {
  run.summary.returned[LISTS[kind]] += 1;
  if (kind === 'asset') run.returnedAssets.add(item.id);
  return { ...item, changeHistory: historyText(mergedHistory(historyOf(grave), historyOf(item))) };
}

// Decides one kind. `run` holds both copies (with histories), their
// tombstones, the summary being written, `removed` (kind → id → the version a
// deletion removed and its tombstone, for the items that may have to return)
// and `returnedAssets`, the ids of the assets that came back;
// `unite` makes the kept item of two versions apart from the winner and the
// other version. Returns id → kept item, or null for an item a deletion removed.
export function decideItems(kind, run, unite = (winner) => winner) {
  const list = LISTS[kind];
  const localItems = listOf(run.mine, list);
  const incomingItems = listOf(run.theirs, list);
  const localById = indexById(localItems);
  const incomingById = indexById(incomingItems);
  const { summary } = run;
  const chosen = new Map();
  const removed = new Map();
  run.removed.set(kind, removed);

  const conflict = (mine, theirs, winner) => summary.conflicts.push({
    kind, id: (mine ?? theirs).id, title: titleOf(kind, mine ?? theirs), winner,
    local: mine ? VERSION_OF[kind](mine) : DELETED, incoming: theirs ? VERSION_OF[kind](theirs) : DELETED,
  });

  // A version on one side only, and the tombstone the other side may hold.
  const alone = (item, grave, side) => {
    if (!grave) {
      chosen.set(item.id, item);
      if (side === 'incoming') summary.added[list] += 1;
      return;
    }
    const history = historyOf(item);
    if (buries(grave, history)) {
      chosen.set(item.id, null);
      removed.set(item.id, { item, grave, counted: side === 'local' });
      if (side === 'local') summary.removed[list] += 1;
      return;
    }
    if (relation(history, historyOf(grave)) === 'ahead') {
      chosen.set(item.id, item);
      if (side === 'incoming') summary.added[list] += 1;
      return;
    }
    chosen.set(item.id, broughtBack(kind, item, grave, run));
    if (side === 'incoming') conflict(null, item, 'incoming');
    else conflict(item, null, 'local');
  };

  const pair = (mine, theirs) => {
    let a = historyOf(mine);
    let b = historyOf(theirs);
    let standing = relation(a, b);
    if (standing === 'same' || !run.trusted) {
      const same = sameContent(mine, theirs);
      if (same && standing === 'same') return earlier(mine, theirs);
      if (same && standing !== 'apart') return standing === 'behind' ? theirs : mine;
      if (standing === 'same') [a, b] = [separated(a, mine), separated(b, theirs)];
      if (!same) standing = 'apart';
    }
    if (standing === 'behind') {
      summary.fromIncoming[list] += 1;
      return theirs;
    }
    if (standing === 'ahead') {
      summary.fromLocal[list] += 1;
      return mine;
    }
    const history = historyText(mergedHistory(a, b));
    if (sameContent(mine, theirs)) return { ...earlier(mine, theirs), changeHistory: history };
    const incomingWins = prevails(b, a);
    const [winner, loser] = incomingWins ? [theirs, mine] : [mine, theirs];
    conflict(mine, theirs, incomingWins ? 'incoming' : 'local');
    summary[incomingWins ? 'fromIncoming' : 'fromLocal'][list] += 1;
    return { ...unite(winner, loser), changeHistory: history };
  };

  for (const theirs of incomingItems) {
    const mine = localById.get(theirs.id);
    if (mine === undefined) alone(theirs, run.localGraves.items.get(graveKey(kind, theirs.id)), 'incoming');
    else chosen.set(mine.id, pair(mine, theirs));
  }
  for (const mine of localItems) {
    if (!incomingById.has(mine.id)) alone(mine, run.incomingGraves.items.get(graveKey(kind, mine.id)), 'local');
  }
  return chosen;
}

// Brings back an item a deletion removed (see broughtBack). False when none was removed.
export function restoreItem(kind, id, run, chosen) {
  const entry = run.removed.get(kind).get(id);
  if (!entry || chosen.get(id) !== null) return false;
  const { item, grave, counted } = entry;
  chosen.set(id, broughtBack(kind, item, grave, run));
  if (counted) run.summary.removed[LISTS[kind]] -= 1;
  return true;
}

// The combined list in the local order, each item of the backup alone placed
// after the item it follows there; items a deletion removed are left out.
export function orderedItems(kind, run, chosen) {
  const localItems = listOf(run.mine, LISTS[kind]);
  const localById = indexById(localItems);
  const after = new Map();
  let anchor = null;
  for (const item of listOf(run.theirs, LISTS[kind])) {
    if (localById.has(item.id)) {
      anchor = item.id;
    } else {
      if (!after.has(anchor)) after.set(anchor, []);
      after.get(anchor).push(chosen.get(item.id));
    }
  }
  const out = [...(after.get(null) ?? [])];
  for (const item of localItems) out.push(chosen.get(item.id), ...(after.get(item.id) ?? []));
  return out.filter((item) => item);
}

// A finding's resolution history: both versions' entries once each, in the
// order of their closure times.
export function uniteFinding(winner, loser) {
  const own = listOf(winner, 'resolutionHistory');
  const known = new Set(own.map((entry) => JSON.stringify(entry)));
  const missing = listOf(loser, 'resolutionHistory').filter((entry) => {
    const key = JSON.stringify(entry);
    if (known.has(key)) return false;
    known.add(key);
    return true;
  });
  if (missing.length === 0) return winner;
  const closedAt = (entry) => (isObject(entry) && typeof entry.closedAt === 'string' ? entry.closedAt : '');
  const history = [...own, ...missing].sort((a, b) => Number(closedAt(a) > closedAt(b)) - Number(closedAt(a) < closedAt(b)));
  return { ...winner, resolutionHistory: history };
}
