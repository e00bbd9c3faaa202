// Kills during content uploads with the real binary: a stream of uploads is
// cut by SIGKILL at random moments. After every restart each file in the
// store is a complete content under its own name, no temporary file is left,
// and the workspace files are untouched; uploads work again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm } from 'node:fs/promises';
import { setTimeout as delay } from 'node:timers/promises';
import { tempDir } from '../../support/harness.mjs';
import { digest, filesIn } from './state-session.mjs';
import { content, folderBytes, startEvidenceHost, workspaceWithFiles } from './evidence-session.mjs';

const KILLS = 30;

test(`${KILLS} kills during uploads never leave a partial or misnamed content`, async () => {
  const dataDir = await tempDir('vl-evidence-crash-');
  let host = await startEvidenceHost({ dataDir });
  const first = content(1000);
  await host.put(first.name, first.bytes);
  const saved = workspaceWithFiles([{ sha256: first.name }]);
  await host.post(saved);
  const workspaceFiles = await filesIn(dataDir);
  let cutShort = 0;  // temporary files the kills left for the restart to remove
  try {
    for (let kill = 0; kill < KILLS; kill += 1) {
      const running = host;
      const stream = (async () => {
        for (;;) {
          // From 64 KiB to 8 MiB, so that kills land while a body arrives,
          // while it is flushed and while it gets its name.
          const next = content(65_536 + Math.floor(Math.random() * ((8 << 20) - 65_536)));
          try {
            await running.put(next.name, next.bytes);
          } catch {
            return;  // the host is gone
          }
        }
      })();
      await delay(Math.random() * 150);
      running.process.kill('SIGKILL');
      await running.exited;
      await stream;
      const left = Object.keys(await folderBytes(dataDir)).filter((name) => /^evidencias\/evidencia-\d+-\d+\.tmp$/.test(name));
      cutShort += left.length;

      host = await startEvidenceHost({ dataDir });
      const files = await folderBytes(dataDir);
      for (const [name, bytes] of Object.entries(files)) {
        if (name === 'proyectos.json' || name === 'proyectos.json.bak') continue;
        assert.match(name, /^evidencias\/[0-9a-f]{64}$/, `after kill ${kill}`);
        assert.equal(`evidencias/${digest(bytes)}`, name, `after kill ${kill}: content does not match its name`);
      }
      assert.deepEqual(await filesIn(dataDir), workspaceFiles, `after kill ${kill}`);
    }
    assert.ok(cutShort > 0, 'no kill landed during an upload');
    const last = content(300_000);
    assert.equal((await host.put(last.name, last.bytes)).status, 201);
    assert.ok((await readFile(`${dataDir}/evidencias/${last.name}`)).equals(last.bytes));
  } finally {
    await host.stop();
    await rm(dataDir, { recursive: true, force: true });
  }
});
