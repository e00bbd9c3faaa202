// Workspaces made with the real model, and page helpers shared by the shell
// tests in the three setups (desktop host, static server, portable file).
import { createProject } from '../../page/model/index.js';
import { CHECKLISTS } from '../../page/catalogue/index.js';
import { STORE_KEY } from '../support/app.mjs';

export function makeProject(name, extra = {}) {
  return { ...createProject({ name, readinessRevision: 2 }, CHECKLISTS), findings: [], audit: [], ...extra };
}

// A workspace of current projects named as given; the first is active.
export function workspace(names, extra = {}) {
  const projects = names.map((name) => makeProject(name));
  return { schemaVersion: 1, projects, activeId: projects[0].id, ...extra };
}

// Writes text under a storage key of the origin before the page script runs:
// the icon is a document of the same origin that runs no page code.
export async function seedStorage(page, origin, entries) {
  await page.goto(`${origin}/icon.svg`);
  await page.evaluate((pairs) => {
    localStorage.clear();
    for (const [key, value] of pairs) localStorage.setItem(key, value);
  }, Object.entries(entries));
}

export async function stored(page, key = STORE_KEY) {
  return page.evaluate((k) => localStorage.getItem(k), key);
}

// Chooses a project in the sidebar's switch, as a user does.
export async function switchTo(page, id) {
  await page.selectOption('#project-select', id);
}

export const activeName = (page) => page.locator('.topbar .crumb-project').innerText();

// Fills the origin's storage quota to the last character.
export async function fillStorage(page) {
  await page.evaluate(() => {
    let chunk = 'x'.repeat(1 << 20);
    for (let i = 0; chunk.length > 0; i += 1) {
      try {
        localStorage.setItem(`relleno-${i}`, chunk);
      } catch {
        chunk = chunk.slice(0, Math.floor(chunk.length / 2));
      }
    }
  });
}
