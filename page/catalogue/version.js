// The release, typed only here: the page shows it and writes it into backups,
// the page build names the offline worker's cache after it and its date, and
// the host's build reads APP_VERSION from this line for its own version.
export const APP_VERSION = '1.4.1';
export const RELEASE_DATE = '2026-10-22';
