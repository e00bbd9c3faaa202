// Browser mode: a plant's photo record travels through ZIP backups, and the
// gallery and report show it without reading what they do not show.
import { test } from 'node:test';
import { testEnvironment } from './report-fixtures.mjs';
import { evidenceJourney } from './evidence-journey.mjs';

const env = testEnvironment();

test('a ZIP backup with 304 photographs imports, shows in the gallery and report, exports and imports back as a copy', async () => {
  const page = await env.browser.context.newPage();
  await page.goto(`${env.server.origin}/`);
  await page.evaluate(() => window.VLCommissioning.ready);
  await evidenceJourney(page);
  await page.close();
});
