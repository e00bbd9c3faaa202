// Where an operation takes the current time and new ids from: the caller's
// context when it gives them (tests, a combination that must be repeatable),
// else the clock and random UUIDs.
import { now, uid } from './rules.js';

export function sourcesOf(context) {
  const given = context !== null && typeof context === 'object' ? context : {};
  return {
    now: typeof given.now === 'function' ? given.now : now,
    newId: typeof given.newId === 'function' ? given.newId : uid,
  };
}
