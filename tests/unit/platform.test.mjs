import { test } from 'node:test';
import assert from 'node:assert/strict';
import { platformName } from '../../page/offline/platform.js';

const CASES = [
  ['iPhone Safari', 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1', 5, 'ios'],
  ['iPad that reports a Mac, with touch', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15', 5, 'ios'],
  ['real Mac without touch', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15', 0, 'mac'],
  ['Android naming Linux', 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Mobile Safari/537.36', 5, 'android'],
  ['Windows Chrome', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36', 0, 'windows'],
  ['Linux Firefox', 'Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0', 0, 'linux'],
  ['iPod lower-case is not matched', 'ipod something', 0, 'other'],
  ['empty', '', 0, 'other'],
];

test('platformName reads the user-agent text in its fixed order', async (t) => {
  for (const [name, userAgent, touchPoints, expected] of CASES) {
    await t.test(name, () => assert.equal(platformName(userAgent, touchPoints), expected));
  }
});
