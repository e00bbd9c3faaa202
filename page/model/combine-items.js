// One list of a combination (assets, records or findings): items are matched by
// id; an item on one side only is kept; of two differing versions the one
// changed later wins (equal times: the local one), and the pair is a conflict
// unless only the winner was changed since the copies parted.
import { listOf, indexById } from './lookups.js';
import { isObject } from './rules.js';
import { changeTime } from './parting.js';
import { sameJson } from './same-json.js';

const LIST_OF = { asset: 'assets', record: 'records', finding: 'findings' };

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

const later = (a, b) => (changeTime(a) || -Infinity) > (changeTime(b) || -Infinity);

// The combined list in the local order, each item of the backup alone placed
// after the item it follows there.
function mergeOrder(localItems, incomingItems, localById, chosen) {
  const after = new Map();
  let anchor = null;
  for (const item of incomingItems) {
    if (localById.has(item.id)) {
      anchor = item.id;
    } else {
      if (!after.has(anchor)) after.set(anchor, []);
      after.get(anchor).push(item);
    }
  }
  const out = [...(after.get(null) ?? [])];
  for (const item of localItems) out.push(chosen.get(item.id) ?? item, ...(after.get(item.id) ?? []));
  return out;
}

// Combines the list of one kind. `run` holds both projects, the tests of which
// versions changed since parting and the summary being written; `unite` makes
// the stored item from the winner and the other version.
export function combineItems(kind, run, unite = (winner) => winner) {
  const localItems = listOf(run.local, LIST_OF[kind]);
  const incomingItems = listOf(run.incoming, LIST_OF[kind]);
  const localById = indexById(localItems);
  const chosen = new Map();
  const { summary } = run;
  for (const theirs of incomingItems) {
    const mine = localById.get(theirs.id);
    if (mine === undefined) {
      summary.added[LIST_OF[kind]] += 1;
      continue;
    }
    if (sameJson(mine, theirs)) continue;
    const incomingWins = later(theirs, mine);
    const [winner, loser] = incomingWins ? [theirs, mine] : [mine, theirs];
    const winnerChanged = incomingWins ? run.incomingChanged(theirs) : run.localChanged(mine);
    const loserChanged = incomingWins ? run.localChanged(mine) : run.incomingChanged(theirs);
    if (!winnerChanged || loserChanged) {
      summary.conflicts.push({
        kind, id: mine.id, title: kind === 'asset' ? mine.name : mine.title, winner: incomingWins ? 'incoming' : 'local',
        local: VERSION_OF[kind](mine), incoming: VERSION_OF[kind](theirs),
      });
    }
    summary[incomingWins ? 'fromIncoming' : 'fromLocal'][LIST_OF[kind]] += 1;
    chosen.set(mine.id, unite(winner, loser, loserChanged));
  }
  return mergeOrder(localItems, incomingItems, localById, chosen);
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
