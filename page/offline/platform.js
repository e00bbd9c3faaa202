// The platform the install guidance speaks to, from the browser's user-agent text.
// An iPad may call itself "Macintosh"; its touch points give it away.
export function platformName(userAgent = globalThis.navigator?.userAgent || '', touchPoints = globalThis.navigator?.maxTouchPoints || 0) {
  const text = userAgent || '';
  const lower = text.toLowerCase();
  if (/iPhone|iPad|iPod/.test(text) || (text.includes('Macintosh') && touchPoints > 1)) return 'ios';
  if (lower.includes('android')) return 'android';
  if (lower.includes('windows')) return 'windows';
  if (lower.includes('mac')) return 'mac';
  if (lower.includes('linux')) return 'linux';
  return 'other';
}
