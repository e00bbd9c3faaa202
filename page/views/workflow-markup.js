// Small markup pieces shared by the overview, equipment and checklist views.
import { MODULES } from '../catalogue/index.js';
import { esc, icon } from './helpers.js';

// Display entry of a module id; an unrecognised module is drawn as PV.
export function moduleDisplay(id) {
  return MODULES.find((m) => m.id === id) || MODULES[0];
}

export function progressBar(percent) {
  const width = Math.max(0, Math.min(100, Number(percent) || 0));
  return `<div class="progress" role="presentation"><span style="width:${width}%"></span></div>`;
}

// A notice box: kind is '' (plain), 'warning' or 'danger'. Title and text are
// fixed program texts; `extra` is markup placed after the text.
export function notice(kind, iconName, title, text, extra = '') {
  return `<div class="notice${kind ? ` ${kind}` : ''}">${icon(iconName, 18)}<div>`
    + `<strong>${title}</strong><p>${text}</p>${extra}</div></div>`;
}

// "{short} · {label}" of a module, escaped.
export function moduleTitle(entry) {
  return `${esc(entry.short)} · ${esc(entry.label)}`;
}
