// A view whose markup holds one long list of keyed items (a stage's
// checklist: hundreds of rows). Redrawn on the same view, only the items whose
// markup changed are parsed again; the rest of the view is drawn as before.
// A change to one record then costs one row, not the whole list.

const LIST_ATTRIBUTE = 'data-keyed-list';

export class KeyedView {
  // before and after: the view's markup around the list; open and close: the
  // list element's tags; items: [key, markup] pairs, each markup one element.
  constructor({ before, open, items, close, after }) {
    this.before = before;
    this.open = open.replace(/^<([a-z]+)/, `<$1 ${LIST_ATTRIBUTE}`);
    this.items = items;
    this.close = close;
    this.after = after;
  }

  toString() {
    return this.before + this.open + this.items.map(([, markup]) => markup).join('') + this.close + this.after;
  }
}

function parsed(markup) {
  const template = document.createElement('template');
  template.innerHTML = markup;
  return template.content;
}

// The list drawn last in each container, to compare the next one with.
const drawnLists = new WeakMap();

function sameKeys(drawn, items) {
  return drawn.length === items.length && drawn.every(([key], i) => key === items[i][0]);
}

// Replaces the content of container (which may hold text before the view)
// with lead followed by view. The list element drawn last is kept when the
// same list is drawn again: only its changed items are replaced, and the
// markup around it is drawn anew.
export function drawView(container, lead, view) {
  const list = container.querySelector(`:scope > [${LIST_ATTRIBUTE}]`);
  const drawn = list && drawnLists.get(list);
  if (!(view instanceof KeyedView) || !drawn || drawn.open !== view.open
      || !sameKeys(drawn.items, view.items) || list.children.length !== view.items.length) {
    container.innerHTML = lead + String(view);
    const made = container.querySelector(`:scope > [${LIST_ATTRIBUTE}]`);
    if (made && view instanceof KeyedView) drawnLists.set(made, view);
    return;
  }
  while (list.previousSibling) list.previousSibling.remove();
  while (list.nextSibling) list.nextSibling.remove();
  list.before(parsed(lead + view.before));
  list.after(parsed(view.after));
  const rows = [...list.children];
  view.items.forEach(([, markup], i) => {
    if (markup !== drawn.items[i][1]) rows[i].replaceWith(parsed(markup));
  });
  drawnLists.set(list, view);
}
