// Hostile bodies for /api/state: each gets its answer within the time-outs,
// the host's memory stays bounded and it keeps serving other requests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, rm } from 'node:fs/promises';
import { connect, portOf, responseReader } from './raw-http.mjs';
import { MAX_BODY, SAVED, project, startStateHost, workspace } from './state-session.mjs';

const saved = workspace([project('p1')], 'p1');
let host;
before(async () => {
  host = await startStateHost();
  assert.equal((await host.post(saved)).text, SAVED);
});
after(async () => { await host.stop(); await rm(host.dataDir, { recursive: true, force: true }); });

// Peak resident memory of the host so far, in bytes.
async function peakMemory() {
  const status = await readFile(`/proc/${host.process.pid}/status`, 'utf8');
  return Number(status.match(/^VmHWM:\s+(\d+) kB$/m)[1]) * 1024;
}

// Opens a raw connection and sends the head of a POST with `length` bytes of body announced.
async function startPost(length) {
  const socket = await connect(portOf(host.origin));
  const reader = responseReader(socket);
  socket.write(`POST /api/state HTTP/1.1\r\nHost: ${new URL(host.origin).host}\r\nX-VL-Token: ${host.token}\r\n`
    + `Content-Length: ${length}\r\n\r\n`);
  return { socket, reader };
}

// The host still answers, and the saved workspace is untouched.
async function stillServing() {
  const answer = await host.get();
  assert.equal(answer.status, 200);
  assert.equal(answer.text, `{"exists":true,"state":${saved}}`);
}

test('large hostile bodies are refused with bounded memory', async () => {
  const cases = [
    ['40 MiB of "["', Buffer.alloc(MAX_BODY, '['), 'respaldo JSON no valido'],
    ['40 MiB of one string', Buffer.concat([Buffer.from('"'), Buffer.alloc(MAX_BODY - 2, 'a'), Buffer.from('"')]),
      'respaldo JSON no valido'],
    ['a million tiny projects', `{"schemaVersion":1,"activeId":"p","projects":[${'{},'.repeat(999_999)}{}]}`,
      'estructura de proyectos incompatible'],
    ['a million unusable projects after a good one',
      `{"schemaVersion":1,"activeId":"p1","projects":[${project('p1')}${',1'.repeat(1_000_000)}]}`,
      'estructura de proyectos incompatible'],
  ];
  for (const [name, body, message] of cases) {
    const response = await host.post(body);
    assert.equal(response.status, 400, name);
    assert.equal(response.text, `${message}\n`, name);
    await stillServing();
  }
  // Far above what the host needs (the body and the file once each), far below
  // what a reader that builds the document in memory would take.
  assert.ok(await peakMemory() < 6 * MAX_BODY, `peak memory ${await peakMemory()} bytes`);
});

test('a body that stops half-way is answered 413', async () => {
  const { socket, reader } = await startPost(1_000_000);
  socket.write(Buffer.alloc(500_000, ' '));
  socket.end();
  const response = await reader.next();
  assert.equal(response?.status, 413);
  assert.equal(response.body, 'El respaldo supera 40 MB\n');
  await stillServing();
});

test('a body sent one byte a second is cut at the request time-out while the host keeps serving', async () => {
  const started = Date.now();
  const { socket, reader } = await startPost(1000);
  const dribble = setInterval(() => socket.write('{'), 1000);
  try {
    // Meanwhile other requests are served as usual.
    await stillServing();
    const response = await reader.next();
    const seconds = (Date.now() - started) / 1000;
    assert.ok(seconds >= 29 && seconds < 40, `cut after ${seconds} s`);
    assert.equal(response?.status, 413, 'the cut body is answered');
    assert.equal(response.body, 'El respaldo supera 40 MB\n');
  } finally {
    clearInterval(dribble);
    socket.destroy();
  }
  await stillServing();
});
