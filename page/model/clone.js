// Deep copy with exactly the result of writing the value as JSON and reading it
// back, without the text in between: objects and lists are rebuilt, while text is
// shared (text never changes in place, and evidence contents are most of a project).
import { raise } from './errors.js';

const ABSENT = Symbol('absent');

// Sets a member as its own data member, also one named __proto__ (which plain
// assignment would take as the prototype).
export function setMember(target, key, value) {
  if (key === '__proto__') {
    Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
  } else {
    target[key] = value;
  }
}

function copyMember(value, key, ancestors) {
  if (value !== null && (typeof value === 'object' || typeof value === 'bigint') && typeof value.toJSON === 'function') {
    return copyValue(value.toJSON(String(key)), ancestors);
  }
  return copyValue(value, ancestors);
}

function copyValue(value, ancestors) {
  switch (typeof value) {
    case 'string':
    case 'boolean':
      return value;
    case 'number':
      return Number.isFinite(value) ? value + 0 : null; // + 0 turns -0 into 0, as JSON does
    case 'object':
      if (value === null) return null;
      break;
    case 'bigint':
      throw new TypeError('BigInt');
    default:
      return ABSENT; // undefined, functions and symbols have no JSON form
  }
  if (Array.isArray(value)) return copyList(value, ancestors);
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) {
    if (value instanceof Number) return copyValue(Number(value), ancestors);
    if (value instanceof String) return String(value);
    if (value instanceof Boolean) return value.valueOf();
    if (typeof BigInt === 'function' && value instanceof BigInt) throw new TypeError('BigInt');
  }
  return copyObject(value, ancestors);
}

function enter(value, ancestors) {
  if (ancestors.includes(value)) throw new TypeError('cycle');
  ancestors.push(value);
}

function copyList(list, ancestors) {
  enter(list, ancestors);
  const out = [];
  for (let i = 0; i < list.length; i += 1) {
    const item = copyMember(list[i], i, ancestors);
    out.push(item === ABSENT ? null : item);
  }
  ancestors.pop();
  return out;
}

function copyObject(object, ancestors) {
  enter(object, ancestors);
  const out = {};
  for (const key of Object.keys(object)) {
    const item = copyMember(object[key], key, ancestors);
    if (item !== ABSENT) setMember(out, key, item);
  }
  ancestors.pop();
  return out;
}

export function clone(value) {
  let copy;
  try {
    copy = copyMember(value, '', []);
  } catch {
    copy = ABSENT;
  }
  if (copy === ABSENT) {
    raise('INVALID_JSON', 'Los datos deben ser JSON válido y no contener referencias circulares.');
  }
  return copy;
}
