// The single path by which every change of an existing project is stored:
// it applies the consequences that cross records, appends the audit entry and
// saves the workspace (which draws the page again).
import { store, project } from '../state.js';
import {
  AUDIT_CAP, MAX_ASSETS, MAX_RECORDS, hasText, preparationRecords, readinessProgress,
} from '../model/index.js';
import { saveStore } from '../storage/store.js';
import { pageId } from './page-id.js';

const CLOSURE_ENDED = 'Cierre invalidado por cambio en los registros';
const REOPEN_STATUSES = new Set(['pending', 'fail']);
const TOO_LARGE = 'El proyecto supera el máximo de activos o tareas permitido.';

function auditActor(p) {
  return hasText(p.responsible) ? p.responsible : 'Usuario local';
}

export function auditEntry(message, actor, at = new Date().toISOString()) {
  return { id: pageId(), at, message, actor };
}

// A closed finding whose source record is again pending or failed opens again;
// the closure it loses is kept in its resolution history.
function reopenFindings(findings, records, at) {
  if (!Array.isArray(findings) || !findings.some((f) => f && f.state === 'closed' && f.recordId)) return findings;
  const statusById = new Map();
  for (const r of records || []) statusById.set(r.id, r.status);
  return findings.map((f) => {
    if (!f || f.state !== 'closed' || !f.recordId) return f;
    if (!REOPEN_STATUSES.has(statusById.get(f.recordId))) return f;
    const history = Array.isArray(f.resolutionHistory) ? f.resolutionHistory : [];
    return {
      ...f,
      state: 'open',
      closedAt: '',
      reopenedAt: at,
      resolutionHistory: [...history, {
        action: f.action,
        verification: f.verification,
        verifiedBy: f.verifiedBy,
        verificationDate: f.verificationDate,
        closedAt: f.closedAt,
      }],
      action: '',
      verification: '',
      verifiedBy: '',
      verificationDate: '',
    };
  });
}

// Applies the cross-record rules to a changed project and returns the project
// to store. Works on copies of the members it changes, so a caller may pass a
// shallow copy that still shares arrays with the stored project.
function prepareCommit(changed, message, { invalidate = true } = {}) {
  const at = new Date().toISOString();
  const next = { ...changed };
  next.findings = reopenFindings(changed.findings, changed.records, at);
  next.updatedAt = at;
  const actor = auditActor(next);
  const audit = Array.isArray(changed.audit) ? changed.audit : [];
  next.audit = [...audit, auditEntry(message, actor, at)].slice(-AUDIT_CAP);
  if (next.commissioningStartedAt && readinessProgress(next, preparationRecords(next)).percent !== 100) {
    next.commissioningStartedAt = '';
    next.commissioningStartedBy = '';
    next.commissioningSuspendedAt = at;
  }
  if (invalidate && next.closedAt) {
    delete next.closedAt;
    delete next.closedBy;
    next.audit.push(auditEntry(CLOSURE_ENDED, actor, at));
  }
  return next;
}

// Replaces the active project by the changed one, saves and draws. A failed
// save raises before anything in memory is replaced.
export function commitProject(changed, message, options = {}) {
  // A project larger than the page accepts when it loads would be stored and
  // then refused at the next start: such a change is never saved.
  if (changed.assets.length > MAX_ASSETS || changed.records.length > MAX_RECORDS) {
    throw new Error(TOO_LARGE);
  }
  const active = project();
  const committed = prepareCommit(changed, message, options);
  const workspace = store.workspace;
  saveStore({
    ...workspace,
    projects: workspace.projects.map((p) => (p === active ? committed : p)),
  });
  return committed;
}
