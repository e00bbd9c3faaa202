// Measures the host's workspace store on a realistic 40 MiB workspace and
// prints, side by side: the check's throughput and the store's own times in
// process (host-state-store.cpp); a POST round trip over
// loopback against writing and flushing the same bytes to the same folder; a
// GET round trip against reading the file; the host's peak memory during a
// POST. Goals: at least 500 MB/s, POST at most 1.5x, GET at most 1.3x, peak
// memory at most 3x the body. Figures only; nothing is asserted. The round
// trips are timed by curl, a native client like the browser, so that the
// figures show the host rather than Node's HTTP client.
// Run: bench/host-state-bench.sh (builds the check's timer, then runs this).
import { execFileSync } from 'node:child_process';
import { closeSync, fsyncSync, openSync, readFileSync, unlinkSync, writeFileSync, writeSync } from 'node:fs';
import { readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { tempDir } from '../tests/support/harness.mjs';
import { startStateHost } from '../tests/e2e/host/state-session.mjs';
import { realisticWorkspace } from './host-state-workspace.mjs';

const ROUNDS = 9;
const storeTimer = process.argv[2];

// Median and best of ROUNDS runs of `run`, which gives its own time in ms;
// the best shows the cost without the noise of other work on the machine.
async function timedBy(run) {
  const times = [];
  for (let i = 0; i < ROUNDS; i += 1) times.push(await run());
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], best: times[0] };
}

// The same for a `run` timed here.
function timeRounds(run) {
  return timedBy(async () => {
    const start = process.hrtime.bigint();
    await run();
    return Number(process.hrtime.bigint() - start) / 1e6;
  });
}

function compare(what, measured, baseline, baselineName, goal) {
  const ms = (t) => `${t.median.toFixed(1)} ms (best ${t.best.toFixed(1)})`;
  console.log(`${what} ${ms(measured)} vs ${baselineName} ${ms(baseline)}: `
    + `${(measured.median / baseline.median).toFixed(2)}x (best ${(measured.best / baseline.best).toFixed(2)}x; goal <= ${goal}x)`);
}

// One request by curl; gives its time in ms.
function curlTime(host, args) {
  const out = execFileSync('curl', ['-s', '-o', '/dev/null', '-w', '%{http_code} %{time_total}', '-H', 'Expect:',
    '-H', `X-VL-Token: ${host.token}`, ...args, `${host.origin}/api/state`]).toString();
  const [status, seconds] = out.split(' ');
  if (status !== '200') throw new Error(`/api/state answered ${status}`);
  return Number(seconds) * 1000;
}

async function peakMemory(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/^VmHWM:\s+(\d+) kB$/m)[1]) * 1024;
}

const mb = (bytes) => (bytes / 1e6).toFixed(1);
const body = Buffer.from(realisticWorkspace());
const dataDir = await tempDir('vl-bench-');
const sample = path.join(dataDir, 'muestra.json');
writeFileSync(sample, body);
console.log(`workspace: ${mb(body.length)} MB, ${JSON.parse(body).projects.length} projects, folder ${dataDir}`);
const storeDir = await tempDir('vl-bench-store-');
process.stdout.write(execFileSync(storeTimer, [sample, storeDir]));
await rm(storeDir, { recursive: true, force: true });

let host = await startStateHost({ dataDir });
try {
  await host.post(body);  // from here on every save also keeps a backup
  const post = await timedBy(() => curlTime(host, ['--data-binary', `@${sample}`]));
  const flushed = path.join(dataDir, 'escritura.json');
  const writeAndFlush = await timeRounds(() => {
    const fd = openSync(flushed, 'w', 0o600);
    writeSync(fd, body);
    fsyncSync(fd);
    closeSync(fd);
  });
  unlinkSync(flushed);
  const get = await timedBy(() => curlTime(host, []));
  const read = await timeRounds(() => readFileSync(path.join(dataDir, 'proyectos.json')));
  compare('POST round trip', post, writeAndFlush, 'write+fsync', 1.5);
  compare('GET round trip', get, read, 'read', 1.3);

  // A fresh host, so its peak memory covers one POST onto an existing file.
  await host.stop();
  host = await startStateHost({ dataDir });
  const idle = await peakMemory(host.process.pid);
  await host.post(body);
  const peak = await peakMemory(host.process.pid);
  console.log(`host peak memory during a ${mb(body.length)} MB POST: ${mb(peak)} MB = `
    + `${(peak / body.length).toFixed(2)}x the body (goal <= 3x; ${mb(idle)} MB before the POST)`);
} finally {
  await host.stop();
  await rm(dataDir, { recursive: true, force: true });
}
