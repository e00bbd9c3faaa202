// A form is based on the version of the item it opened. When the item changed
// under it (another tab's save taken in, another window), the submit is
// refused with a message that names what changed: the form is drawn again on
// the current version, keeping every field the user had changed, so that
// nothing the other change brought is overwritten by the form's old values
// and nothing typed is lost. A second submit then saves knowingly.
import { ui } from '../state.js';

const LABELS = {
  status: 'resultado',
  evidenceFiles: 'archivos de evidencia',
  evidenceNote: 'evidencia escrita',
  observation: 'observaciones',
  responsible: 'responsable',
  date: 'fecha',
  measurement: 'medición',
  naReason: 'justificación',
  instrument: 'instrumento',
  conditions: 'condiciones',
  title: 'título',
  severity: 'criticidad',
  state: 'estado',
  owner: 'responsable de corrección',
  dueDate: 'fecha prevista',
  description: 'descripción',
  action: 'acción correctiva',
  verification: 'verificación',
  verifiedBy: 'verificador',
  verificationDate: 'fecha de verificación',
  recordId: 'revisión vinculada',
  name: 'nombre',
  client: 'cliente',
  site: 'ubicación',
  pemMeaning: 'significado de PEM',
  stsMeaning: 'significado de STS',
  notes: 'observaciones del alcance',
  manufacturer: 'fabricante',
  model: 'modelo',
  serial: 'número de serie',
  location: 'ubicación en el proyecto',
  documentation: 'documentación',
  optional: 'condición de opcional',
  applicable: 'exclusión del alcance',
};
// Stamps that change with every save say nothing about what the form shows.
const IGNORED = new Set(['updatedAt']);
const NOUNS = { record: 'registro', finding: 'hallazgo', asset: 'equipo', project: 'proyecto' };

function memberTexts(item, members) {
  const texts = new Map();
  for (const key of members ?? Object.keys(item)) {
    if (!IGNORED.has(key)) texts.set(key, JSON.stringify(item[key]) ?? '');
  }
  return texts;
}

// The form's named controls, each with its key: a check box or radio button
// is one choice of its name, any other control its name. Picked files are the
// form's own business.
function* valueControls(form) {
  for (const element of form?.elements ?? []) {
    if (!element.name || element.type === 'file' || element.type === 'submit') continue;
    const tickable = element.type === 'radio' || element.type === 'checkbox';
    yield { element, tickable, key: tickable ? `${element.name}=${element.value}` : element.name };
  }
}

// What each control holds: the value, or whether the box or button is ticked.
function formValues(form) {
  const values = new Map();
  for (const { element, tickable, key } of valueControls(form)) values.set(key, tickable ? element.checked : element.value);
  return values;
}

const modalForm = () => document.getElementById('modal-form');

// The base of the form just opened on `item`; `members` limits it to the
// members the form shows (all of them when absent).
export function formBase(item, members) {
  return { id: item.id, item, members, texts: memberTexts(item, members), values: formValues(modalForm()) };
}

function changedMembers(base, current) {
  const now = memberTexts(current, base.members);
  const keys = new Set([...base.texts.keys(), ...now.keys()]);
  return [...keys].filter((key) => base.texts.get(key) !== now.get(key));
}

function changeNames(keys) {
  const names = [...new Set(keys.map((key) => LABELS[key] ?? 'otros datos'))];
  return names.join(', ');
}

// The form drawn again on the current version gets back what the user changed.
function restoreTyped(typed, opened) {
  for (const { element, tickable, key } of valueControls(modalForm())) {
    if (!typed.has(key) || typed.get(key) === opened.get(key)) continue;
    if (tickable) element.checked = typed.get(key);
    else element.value = typed.get(key);
    // The parts of the form that follow a control (the "No aplica" reason,
    // the kind of criterion) follow the value given back.
    element.dispatchEvent(new Event('change', { bubbles: true }));
  }
}

// Refuses the submit when the item of `kind` changed under the form since it
// opened. `current` is the item as it is now (undefined when it is gone);
// `reopen` draws the form again on it and may carry more of the old form over.
export function assertFormBase(kind, current, reopen) {
  const base = ui.editing?.base;
  if (!base || current === base.item) return;
  const noun = NOUNS[kind];
  if (!current) {
    throw new Error(`El ${noun} ya no existe: otra pestaña o ventana lo eliminó mientras lo editabas. Lo que escribiste sigue en el formulario; cópialo si lo necesitas.`);
  }
  const changed = changedMembers(base, current);
  if (changed.length === 0) {
    ui.editing.base = { ...base, item: current };
    return;
  }
  const typed = formValues(modalForm());
  reopen(ui.editing);
  restoreTyped(typed, base.values);
  throw new Error(`Otra pestaña o ventana cambió este ${noun} mientras lo editabas (${changeNames(changed)}). `
    + 'El formulario ahora muestra esos cambios y conserva lo que escribiste: revísalo y vuelve a guardar.');
}
