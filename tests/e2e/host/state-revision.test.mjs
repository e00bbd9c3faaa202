// A save names the revision of the workspace file it was based on; the host
// refuses it when the file has moved on since, so that a second window never
// overwrites a save it has not seen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { rm } from 'node:fs/promises';
import {
  startStateHost, workspace, project, filesIn, SAVED,
} from './state-session.mjs';

// One request to /api/state with extra headers; gives status, revision and text.
function request(host, method, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${host.origin}/api/state`, {
      method, agent: false, headers: { 'X-VL-Token': host.token, ...headers },
    }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, revision: res.headers['x-vl-revision'], text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('a save based on an older revision is refused and changes nothing; one without a revision keeps working', async () => {
  const host = await startStateHost();
  try {
    const first = workspace([project('p1', 'Uno')], 'p1');
    const loaded = await request(host, 'GET');
    assert.equal(loaded.status, 200);
    const base = loaded.revision;
    assert.ok(base, 'every answer about the file names its revision');

    // Two windows loaded `base`; the first saves, then the second.
    const saved = await request(host, 'POST', first, { 'X-VL-Base-Revision': base });
    assert.deepEqual([saved.status, saved.text], [200, SAVED]);
    assert.notEqual(saved.revision, base);
    const stale = await request(host, 'POST', workspace([project('p1', 'Dos')], 'p1'), { 'X-VL-Base-Revision': base });
    assert.equal(stale.status, 409);
    assert.match(stale.text, /^Otra ventana guardo cambios en el equipo/);
    assert.equal(stale.revision, saved.revision, 'the refusal names the revision on disk');
    assert.equal(String((await filesIn(host.dataDir)).current), first, 'the first window\'s save is intact');

    // The window that saved goes on from the revision its save was given.
    // The revision changes with the file and stays while the file does.
    const next = workspace([project('p1', 'Tres')], 'p1');
    const savedNext = await request(host, 'POST', next, { 'X-VL-Base-Revision': saved.revision });
    assert.equal(savedNext.status, 200);
    assert.notEqual(savedNext.revision, saved.revision);
    assert.equal((await request(host, 'GET')).revision, savedNext.revision);
    assert.equal((await request(host, 'GET')).revision, savedNext.revision);
    const invalid = await request(host, 'POST', '[]', { 'X-VL-Base-Revision': savedNext.revision });
    assert.deepEqual([invalid.status, invalid.revision], [400, savedNext.revision]);

    // A save that names no revision is taken as before.
    const plain = workspace([project('p1', 'Cuatro')], 'p1');
    assert.equal((await request(host, 'POST', plain)).status, 200);
    assert.equal(String((await filesIn(host.dataDir)).current), plain);
  } finally {
    await host.stop();
    await rm(host.dataDir, { recursive: true, force: true });
  }
});
