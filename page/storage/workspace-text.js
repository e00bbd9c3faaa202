// The JSON text of the workspace, exactly as JSON.stringify writes it, built
// from pieces kept by object identity. The model returns new objects only along
// the path that changed, so a save after one edit writes the text of that edit
// and joins the rest from pieces it already has: its cost follows the change,
// not the size of the workspace.
//
// A piece is only valid while its object stays as it was, so every object
// whose text is kept is frozen: a change in place would otherwise be missing
// from the saved file; frozen, it fails loudly where it is attempted instead.

const pieces = new WeakMap();

// Values whose text JSON.stringify writes in its own way (toJSON, boxed
// primitives, BigInt) are left to it and not kept.
function plainContainer(value) {
  if (Array.isArray(value)) return true;
  const proto = Object.getPrototypeOf(value);
  return (proto === Object.prototype || proto === null) && typeof value.toJSON !== 'function';
}

function memberText(value, inList) {
  switch (typeof value) {
    case 'string':
      return JSON.stringify(value);
    case 'number':
      return Number.isFinite(value) ? String(value) : 'null';
    case 'boolean':
      return value ? 'true' : 'false';
    case 'object':
      if (value === null) return 'null';
      return plainContainer(value) ? containerText(value) : JSON.stringify(value);
    case 'bigint':
      return JSON.stringify(value); // throws as JSON.stringify does
    default:
      return inList ? 'null' : undefined; // undefined, functions and symbols
  }
}

function containerText(value) {
  const kept = pieces.get(value);
  if (kept !== undefined) return kept;
  // Joined with + rather than Array.join: the kept pieces are then linked, not
  // copied, and the whole text is copied once, when it is sent.
  let text;
  if (Array.isArray(value)) {
    text = listText(value);
  } else {
    text = '{';
    let first = true;
    for (const key of Object.keys(value)) {
      const member = memberText(value[key], false);
      if (member === undefined) continue;
      text += `${first ? '' : ','}${JSON.stringify(key)}:${member}`;
      first = false;
    }
    text += '}';
  }
  Object.freeze(value);
  pieces.set(value, text);
  return text;
}

function listText(list) {
  let text = '[';
  for (let i = 0; i < list.length; i += 1) text += (i === 0 ? '' : ',') + memberText(list[i], true);
  return `${text}]`;
}

// The text of the workspace's projects; the workspace object itself changes
// with every save (its save time) and is written around them.
export function workspaceText(workspace) {
  let text = '{';
  let first = true;
  for (const key of Object.keys(workspace)) {
    const value = workspace[key];
    const member = key === 'projects' && Array.isArray(value) ? listText(value) : memberText(value, false);
    if (member === undefined) continue;
    text += `${first ? '' : ','}${JSON.stringify(key)}:${member}`;
    first = false;
  }
  return `${text}}`;
}
