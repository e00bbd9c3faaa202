// Combination of a backup of the same project, taken on another device, with the
// project held here, item by item: nothing of either side is lost, and every
// choice made is reported in the summary. Neither project changes; the result
// shares every member it takes unchanged.
import { LOCAL_ACTOR, applyCommitRules } from './commit-rules.js';
import { budgetEvidence } from './combine-evidence.js';
import { combineItems, uniteFinding } from './combine-items.js';
import { raise } from './errors.js';
import { validateImport } from './import.js';
import { everyElement, indexById, listOf } from './lookups.js';
import { changedSinceParting } from './parting.js';
import { hasText, isObject } from './rules.js';
import { sameJson } from './same-json.js';
import { sourcesOf } from './sources.js';

const LISTS = ['assets', 'records', 'findings'];
// Members that are combined on their own, or that belong to this copy.
const NOT_MEMBERS = new Set([...LISTS, 'audit', 'updatedAt', 'lastBackupAt']);

const counts = (extra = {}) => ({ assets: 0, records: 0, findings: 0, ...extra });
const timeOf = (text) => (typeof text === 'string' ? Date.parse(text) : Number.NaN) || -Infinity;

function auditMessage(records) {
  const taken = records === 1 ? '1 tarea tomada' : `${records} tareas tomadas`;
  return `Proyecto combinado con respaldo: ${taken} del respaldo.`;
}

// The audit lists united by id, in time order, and how many entries the backup
// brought (the local list stays as it is when none).
function unitedAudit(local, incoming) {
  const own = listOf(local, 'audit');
  const ids = new Set(own.map((entry) => entry.id));
  const missing = listOf(incoming, 'audit').filter((entry) => !ids.has(entry.id));
  if (missing.length === 0) return { audit: own, brought: 0 };
  return { audit: [...own, ...missing].sort((a, b) => timeOf(a.at) - timeOf(b.at)), brought: missing.length };
}

// Project data (name, site, authorisation, closure, commissioning and the rest):
// the side saved later wins, equal times the local one.
function projectMembers(local, incoming) {
  const from = timeOf(incoming.updatedAt) > timeOf(local.updatedAt) ? 'incoming' : 'local';
  const names = new Set([...Object.keys(local), ...Object.keys(incoming)]);
  const differing = [...names].filter((name) => !NOT_MEMBERS.has(name) && !sameJson(local[name], incoming[name]));
  return { from, differing };
}

// Record id → files of the other version the winner never had. When the other
// version is unchanged since the copies parted, the winner's side held all of
// its files then and removed those it lacks now, so none is brought back.
function recordUniter(extras) {
  return (winner, loser, loserChanged) => {
    if (!loserChanged) return winner;
    const held = new Set(listOf(winner, 'evidenceFiles').map((file) => file?.id));
    const missing = listOf(loser, 'evidenceFiles').filter((file) => !held.has(file?.id));
    if (missing.length > 0) extras.set(winner.id, missing);
    return winner;
  };
}

const sameItems = (list, other) => list.length === other.length && list.every((item, i) => item === other[i]);

// The equipment each conflict concerns, by the combined assets and records.
function nameConflicts(conflicts, lists) {
  const assets = indexById(lists.assets);
  const records = indexById(lists.records);
  for (const conflict of conflicts) {
    let assetId = conflict.id;
    if (conflict.kind === 'record') assetId = records.get(conflict.id)?.assetId;
    if (conflict.kind === 'finding') {
      const finding = lists.findings.find((item) => item.id === conflict.id);
      assetId = records.get(finding?.recordId)?.assetId;
    }
    conflict.assetName = assets.get(assetId)?.name ?? '';
  }
}

// Combines `incoming`, a backup of the same project, into `local`. Both must have
// passed validateImport. The context may give `now`, `newId` and the `actor` of
// the audit entries ("Usuario local" by default). Returns the combined project,
// with the commit path's rules applied and one audit entry, or `local` itself
// when the backup brings nothing new; and the summary of what was taken.
export function combineProjects(local, incoming, context = {}) {
  const wellFormed = (project) => isObject(project)
    && [...LISTS, 'audit'].every((list) => Array.isArray(project[list]) && everyElement(project[list], isObject));
  if (!wellFormed(local) || !wellFormed(incoming)) raise('INVALID_PROJECT', 'El proyecto no tiene una estructura válida.');
  if (local.id !== incoming.id) raise('PROJECT_MISMATCH', 'El respaldo corresponde a otro proyecto.');
  const summary = {
    changed: false,
    members: projectMembers(local, incoming),
    fromLocal: counts(),
    fromIncoming: counts(),
    added: counts({ files: 0 }),
    conflicts: [],
    filesLeftOut: [],
  };
  const run = {
    local, incoming, summary,
    localChanged: changedSinceParting(local, incoming),
    incomingChanged: changedSinceParting(incoming, local),
  };
  const extras = new Map();
  const assets = combineItems('asset', run);
  const evidence = budgetEvidence(combineItems('record', run, recordUniter(extras)), local.records, extras);
  const findings = combineItems('finding', run, uniteFinding);
  summary.added.files = evidence.added;
  summary.filesLeftOut = evidence.leftOut;
  const { audit, brought } = unitedAudit(local, incoming);
  const membersSide = summary.members.from === 'incoming' ? incoming : local;
  const lists = { assets, records: evidence.records, findings };
  nameConflicts(summary.conflicts, lists);
  summary.changed = brought > 0 || (membersSide === incoming && summary.members.differing.length > 0)
    || LISTS.some((list) => !sameItems(lists[list], local[list]));
  if (!summary.changed) return { project: local, summary };

  const merged = { ...membersSide, ...lists, audit };
  if (local.lastBackupAt === undefined) delete merged.lastBackupAt;
  else merged.lastBackupAt = local.lastBackupAt;
  // A closure stands only while the project holds exactly what the closing side held.
  const closureHolds = LISTS.every((list) => sameItems(lists[list], membersSide[list]));
  const { now, newId } = sourcesOf(context);
  const project = applyCommitRules(merged, auditMessage(summary.fromIncoming.records + summary.added.records), {
    now, newId, actor: hasText(context?.actor) ? context.actor : LOCAL_ACTOR, invalidate: !closureHolds,
  });
  const verdict = validateImport(project);
  if (!verdict.valid) {
    raise('INVALID_COMBINATION', `La combinación no produce un proyecto válido: ${verdict.errors.slice(0, 4).join(' · ')}`,
      verdict.errors);
  }
  return { project, summary };
}
