// The hot-stage gate: energised tests may be approved only once the site and cold
// preparation of every included asset is approved with evidence, findings are
// validly closed, no critical hot test stands failed, the authorisation to
// energise is complete and the evidence is within its limits.
import { evidenceInspection } from './evidence.js';
import { projectContext } from './context.js';
import { listOf } from './lookups.js';
import { preparationWith, readinessWith } from './progress.js';
import { hasText, isObject, validDate } from './rules.js';

export function authorizationIssues(authorization) {
  if (!isObject(authorization)) return ['Registre una autorización manual de energización.'];
  const issues = [];
  if (!hasText(authorization.operator)) issues.push('Identifique al operador autorizado para energizar.');
  if (!validDate(authorization.authorizedAt)) {
    issues.push('Registre la fecha de la autorización independiente de energización.');
  }
  if (authorization.permitConfirmed !== true) issues.push('Confirme los permisos y autorizaciones necesarios.');
  if (authorization.procedureConfirmed !== true) issues.push('Confirme el procedimiento de energización y pruebas.');
  if (authorization.energyControlConfirmed !== true) {
    issues.push('Confirme el control de energías y los bloqueos aplicables.');
  }
  return issues;
}

const CLOSURE_MEMBERS = ['action', 'verification', 'verifiedBy'];

// Reasons why a closed finding's closure is not valid, given the project's
// records by id; a finding that is not closed has none.
export function closureIssuesWith(recordById, finding) {
  if (!isObject(finding) || finding.state !== 'closed') return [];
  const issues = CLOSURE_MEMBERS.filter((member) => !hasText(finding[member]))
    .map((member) => `El cierre del hallazgo requiere ${member}.`);
  if (!validDate(finding.verificationDate)) issues.push('El cierre del hallazgo requiere una fecha válida de verificación.');
  const { recordId } = finding;
  if (recordId !== undefined && recordId !== null && recordId !== '') {
    const record = recordById.get(recordId);
    if (!record || (record.status !== 'pass' && record.status !== 'na')) {
      issues.push('No se puede cerrar un hallazgo cuya tarea de origen sigue pendiente o fallida.');
    }
  }
  return issues;
}

export function findingClosureIssues(project, finding) {
  return closureIssuesWith(projectContext(project).recordById(), finding);
}

const STATUS_PREFIX = new Map([
  ['pending', 'El control preparatorio está pendiente.'],
  ['fail', 'El control preparatorio tiene una falla.'],
  ['na', 'No aplica en un activo aplicable no satisface la preparación; el control debe aprobarse.'],
]);

const MISSING_STAGE = {
  site: (name) => `Activo ${name}: faltan controles de inspección del sitio.`,
  cold: (name) => `Activo ${name}: faltan controles de instalación en frío.`,
};

function isApplicable(asset) {
  return isObject(asset) && asset.applicable === true;
}

const STAGE_BITS = { site: 1, cold: 2 };

function missingStageIssues(context, reasons, issues) {
  const stagesByAsset = new Map(); // asset id → bits of the preparation stages it has records of
  for (const record of context.records) {
    const bit = record.stage === 'site' || record.stage === 'cold' ? STAGE_BITS[record.stage] : 0;
    stagesByAsset.set(record.assetId, (stagesByAsset.get(record.assetId) || 0) | bit);
  }
  for (const asset of context.assets) {
    if (!isApplicable(asset) || asset.module === 'pem') continue;
    const stages = stagesByAsset.get(asset.id) || 0;
    for (const stage of ['site', 'cold']) {
      if (stages & STAGE_BITS[stage]) continue;
      const reason = MISSING_STAGE[stage](asset.name);
      reasons.push(reason);
      issues.push({ recordId: null, assetId: asset.id, title: asset.name, stage, reasons: [reason] });
    }
  }
}

function preparationIssues(context, issues) {
  let incomplete = 0;
  for (const record of context.records) {
    if (record.stage !== 'site' && record.stage !== 'cold') continue;
    let list = context.issuesOf(record);
    const prefix = isApplicable(context.assetOf(record)) ? STATUS_PREFIX.get(record.status) : undefined;
    if (prefix) list = [prefix, ...list];
    if (list.length === 0) continue;
    incomplete += 1;
    issues.push({ recordId: record.id, assetId: record.assetId, title: record.title, stage: record.stage, reasons: list });
  }
  return incomplete;
}

// The documented source retest: while a failed hot record is approved again, its
// own finding may stay open if its correction is written down.
function isDocumentedRetest(finding, correctionRecordId) {
  return correctionRecordId !== null && correctionRecordId !== undefined
    && finding.recordId === correctionRecordId
    && (finding.state === 'correction' || finding.state === 'verification')
    && hasText(finding.action);
}

function blockingFindings(context, correctionRecordId) {
  let blocking = 0;
  for (const finding of listOf(context.project, 'findings')) {
    if (!isObject(finding)) blocking += 1;
    else if (finding.state === 'closed') blocking += closureIssuesWith(context.recordById(), finding).length > 0 ? 1 : 0;
    else if (!isDocumentedRetest(finding, correctionRecordId)) blocking += 1;
  }
  return blocking;
}

export function gateWith(context, correctionRecordId = null) {
  const reasons = [];
  const issues = [];
  const preparation = preparationWith(context);
  const readiness = readinessWith(context, preparation);
  const { project } = context;
  if (!isObject(project) || !Array.isArray(project.assets) || !project.assets.some(isApplicable)) {
    reasons.push('El proyecto necesita al menos un activo aplicable.');
  }
  if (preparation.length === 0) {
    reasons.push('No hay controles aplicables de inspección del sitio e instalación en frío definidos.');
  }
  missingStageIssues(context, reasons, issues);
  const incomplete = preparationIssues(context, issues);
  if (incomplete > 0) {
    reasons.push(`Resuelva ${incomplete} control(es) de sitio o instalación en frío pendiente(s), fallido(s), no aplicable(s) o inválido(s).`);
  }
  if (preparation.length > 0 && readiness.pass !== readiness.total) {
    reasons.push('La preparación del sitio y de las instalaciones debe alcanzar el 100% de controles aplicables aprobados.');
  }
  const hotFailures = context.records.filter((record) => record.stage === 'hot' && record.critical === true && record.status === 'fail');
  if (hotFailures.length > 0) {
    reasons.push(`Hay ${hotFailures.length} falla(s) crítica(s) en caliente que requieren corrección.`);
    for (const record of hotFailures) {
      issues.push({ recordId: record.id, assetId: record.assetId, title: record.title, reasons: ['Falla crítica en caliente sin subsanar.'] });
    }
  }
  const blocking = blockingFindings(context, correctionRecordId);
  if (blocking > 0) reasons.push(`Hay ${blocking} hallazgo(s) sin corrección, verificación y cierre completos.`);
  reasons.push(...authorizationIssues(isObject(project) ? project.authorization : undefined));
  if (evidenceInspection(project).issues.length > 0) {
    reasons.push('Revise los archivos de evidencia inválidos o que superan el límite de tamaño.');
  }
  return { allowed: reasons.length === 0, reasons, issues, readiness };
}

export function inspectGate(project, correctionRecordId = null) {
  return gateWith(projectContext(project), correctionRecordId);
}

export function getGate(project) {
  return inspectGate(project, null);
}
