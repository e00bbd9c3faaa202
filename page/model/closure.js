// The punch list of everything still open, and the decision whether a project may
// receive its documentary closure.
import { clone } from './clone.js';
import { projectContext } from './context.js';
import { closureIssuesWith, gateWith } from './gate.js';
import { listOf } from './lookups.js';
import { isObject, isOpenFinding } from './rules.js';

const STATUS_REASON = new Map([
  ['pending', 'Tarea pendiente de inspección o prueba.'],
  ['fail', 'Falla registrada que requiere corrección y nueva verificación.'],
]);

const ISSUE_TYPE = new Map([['pending', 'pending'], ['fail', 'failure']]);

function punchListWith(context) {
  const entries = [];
  for (const record of context.records) {
    const prefix = STATUS_REASON.get(record.status);
    const reasons = prefix ? [prefix, ...context.issuesOf(record)] : context.issuesOf(record);
    if (reasons.length === 0) continue;
    const asset = context.assetOf(record);
    const name = isObject(asset) && typeof asset.name === 'string' ? asset.name : '';
    entries.push(Object.assign(clone(record), {
      recordId: record.id,
      assetName: name,
      reasons: [...reasons],
      reason: reasons.join(' '),
      issueType: ISSUE_TYPE.get(record.status) || 'invalid',
    }));
  }
  return entries;
}

export function getPunchList(project) {
  return punchListWith(projectContext(project));
}

export function canCloseProject(project) {
  const context = projectContext(project);
  const issues = punchListWith(context);
  const reasons = [...gateWith(context).reasons];
  if (!context.records.some((record) => record.stage === 'hot')) reasons.push('No hay pruebas en caliente definidas.');
  if (issues.length > 0) reasons.push(`Quedan ${issues.length} tarea(s) pendiente(s), fallida(s) o inválida(s).`);
  let open = 0;
  let invalid = 0;
  for (const finding of listOf(project, 'findings')) {
    if (!isObject(finding) || isOpenFinding(finding)) open += 1;
    if (closureIssuesWith(context.recordById(), finding).length > 0) invalid += 1;
  }
  if (open > 0) reasons.push(`Quedan ${open} hallazgo(s) sin cierre verificado.`);
  if (invalid > 0) reasons.push(`Hay ${invalid} cierre(s) de hallazgo sin corrección o verificación documentada válida.`);
  const unique = [...new Set(reasons)];
  return { allowed: unique.length === 0, reasons: unique, issues };
}
