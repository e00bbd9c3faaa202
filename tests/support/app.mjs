// The page in a browser tab: opening it, seeding its browser store and reading
// back what it stored.
export const STORE_KEY = 'vl-commissioning-v1';

// Opens the page and waits until its start (in desktop mode the restore from
// the host) has ended and the application is drawn.
export async function openApp(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.VLCommissioning && window.VLCommissioning.ready);
  await page.evaluate(() => window.VLCommissioning.ready);
  await page.waitForSelector('.app-layout');
}

// Replaces the browser store of the page's origin with `workspace` and opens
// the page on it (browser mode).
export async function openWith(page, origin, workspace) {
  await page.goto(`${origin}/`);
  await page.evaluate(([key, text]) => localStorage.setItem(key, text), [STORE_KEY, JSON.stringify(workspace)]);
  await openApp(page, `${origin}/`);
}

export async function storedText(page) {
  return page.evaluate((key) => localStorage.getItem(key), STORE_KEY);
}

export async function storedWorkspace(page) {
  return JSON.parse(await storedText(page));
}

// Waits until the stored workspace names project `id` as the active one.
export async function waitForStoredActive(page, id) {
  await page.waitForFunction(([key, active]) => JSON.parse(localStorage.getItem(key)).activeId === active, [STORE_KEY, id]);
}

export function activeOf(workspace) {
  return workspace.projects.find((p) => p.id === workspace.activeId) || workspace.projects[0];
}

export async function activeProject(page) {
  return activeOf(await storedWorkspace(page));
}
