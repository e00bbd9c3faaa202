// Crash safety with the real binary: a stream of saves is cut by SIGKILL at
// random moments; after every restart the workspace is exactly one of the
// workspaces sent, never a part of one, and the backup likewise.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { setTimeout as delay } from 'node:timers/promises';
import { tempDir } from '../../support/harness.mjs';
import { seededRandom } from '../../support/seeded-random.mjs';
import { digest, filesIn, project, startStateHost, stateOf, workspace } from './state-session.mjs';

const KILLS = 200;
const filler = 'x'.repeat(4 << 20);

// The kill delays come from a seeded generator: a failing run is repeated
// with VL_CRASH_SEED set to the seed it printed.
const SEED = Number(process.env.VL_CRASH_SEED ?? Math.floor(Math.random() * 2 ** 32));

// Distinct workspaces from 64 KiB to 4 MiB, so that kills land while a body
// is arriving, while it is written and while it is flushed.
function nthWorkspace(n) {
  const size = 65_536 + ((n * 1_048_573) % (4 << 20));
  return workspace([project(`w${n}`, filler.slice(0, size))], `w${n}`);
}

test(`${KILLS} kills during saves never leave a partial workspace`, async (t) => {
  t.diagnostic(`seed ${SEED} (VL_CRASH_SEED=${SEED} repeats these kill delays)`);
  const random = seededRandom(SEED);
  const dataDir = await tempDir('vl-crash-');
  const sent = new Set();
  const answers = new Set();  // statuses of the saves that were answered
  let n = 0;
  let host = await startStateHost({ dataDir });
  const first = nthWorkspace(n++);
  sent.add(digest(first));
  answers.add((await host.post(first)).status);
  try {
    for (let kill = 0; kill < KILLS; kill += 1) {
      const running = host;
      const stream = (async () => {
        for (;;) {
          const body = nthWorkspace(n++);
          sent.add(digest(body));
          try {
            answers.add((await running.post(body)).status);
          } catch {
            return;  // the host is gone
          }
        }
      })();
      await delay(random() * 40);
      running.process.kill('SIGKILL');
      await running.exited;
      await stream;

      host = await startStateHost({ dataDir });
      const answer = await host.get();
      const when = `after kill ${kill} (seed ${SEED})`;
      assert.equal(answer.status, 200, `${when}: ${answer.text.slice(0, 200)}`);
      assert.ok(sent.has(digest(stateOf(answer))), `${when}: the workspace is not one that was sent`);
      const { backup } = await filesIn(dataDir);
      if (backup) assert.ok(sent.has(digest(backup)), `${when}: the backup is not one that was sent`);
    }
    assert.deepEqual([...answers], [200], 'every save that was answered succeeded');
  } finally {
    await host.stop();
    await rm(dataDir, { recursive: true, force: true });
  }
});
