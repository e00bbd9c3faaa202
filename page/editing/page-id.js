// Ids the page makes outside the model (audit entries, findings, evidence
// files, custom checks): a bare random UUID, or a time-and-random fallback
// where the browser offers no UUID source (plain http on another host name).
export function pageId() {
  if (globalThis.crypto && typeof globalThis.crypto.randomUUID === 'function') {
    return globalThis.crypto.randomUUID();
  }
  return `vl-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}
