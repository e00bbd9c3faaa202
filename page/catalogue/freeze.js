// Catalogue data is shared by every project and view; freezing it makes an accidental
// in-place change fail loudly instead of silently altering later assets.
export function deepFreeze(value) {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const member of Object.values(value)) deepFreeze(member);
  }
  return value;
}
