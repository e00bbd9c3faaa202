// Uploads where the file system refuses: a full disk (a small tmpfs) and a
// read-only folder. The answer carries the system's text, and the data folder
// stays exactly as it was: no temporary file, no part of a content.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { tempDir } from '../../support/harness.mjs';
import { withMount } from './mounts.mjs';
import { content, folderBytes, startEvidenceHost, workspaceWithFiles } from './evidence-session.mjs';

const NOT_STORED = 'No se pudo guardar la evidencia en el equipo: ';

test('a full disk answers 500 with the system text and keeps nothing of the upload', async (t) => {
  const dir = await tempDir('vl-evidence-full-');
  await withMount(t, ['-t', 'tmpfs', '-o', 'size=1m,mode=0700', 'tmpfs'], dir, async () => {
    const host = await startEvidenceHost({ dataDir: dir });
    try {
      const kept = content(300_000);
      assert.equal((await host.put(kept.name, kept.bytes)).status, 201);
      assert.equal((await host.post(workspaceWithFiles([{ sha256: kept.name }]))).status, 200);
      const before = await folderBytes(dir);

      for (const size of [900_000, 4 << 20]) {
        const large = content(size);
        const answer = await host.put(large.name, large.bytes);
        assert.equal(answer.status, 500, `${size} bytes`);
        assert.ok(answer.text.startsWith(NOT_STORED), answer.text);
        assert.match(answer.text, /No space left on device\n$/);
        assert.deepEqual(await folderBytes(dir), before, `${size} bytes`);
      }
      // What fits still goes in, and what was kept reads back.
      const small = content(50_000);
      assert.equal((await host.put(small.name, small.bytes)).status, 201);
      assert.ok((await host.fetch(kept.name)).bytes.equals(kept.bytes));
    } finally {
      await host.stop();
    }
  });
  await rm(dir, { recursive: true, force: true });
});

test('a read-only folder answers 500 with the system text, with or without the store folder', async (t) => {
  for (const withStore of [false, true]) {
    const dir = await tempDir('vl-evidence-readonly-');
    const held = content(100);
    await writeFile(path.join(dir, 'proyectos.json'), workspaceWithFiles([]), { mode: 0o600 });
    if (withStore) {
      const host = await startEvidenceHost({ dataDir: dir });
      await host.put(held.name, held.bytes);
      await host.stop();
    }
    const before = await folderBytes(dir);
    await withMount(t, ['--bind', '-o', 'ro', dir], dir, async () => {
      const host = await startEvidenceHost({ dataDir: dir });
      try {
        const photo = content(10_000);
        const answer = await host.put(photo.name, photo.bytes);
        assert.equal(answer.status, 500);
        assert.ok(answer.text.startsWith(NOT_STORED), answer.text);
        assert.match(answer.text, /Read-only file system\n$/);
        if (withStore) assert.equal((await host.put(held.name, held.bytes)).status, 200);
        assert.deepEqual(await folderBytes(dir), before);
      } finally {
        await host.stop();
      }
    });
    await rm(dir, { recursive: true, force: true });
  }
});
