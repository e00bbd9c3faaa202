// The browser copy carries the host saves it continues inside its own text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHostBase, splitHostBase } from '../../page/storage/host-base.js';

test('the base travels inside the copy and comes out of it whole, or not at all', () => {
  const text = JSON.stringify({ schemaVersion: 1, projects: [], activeId: null, savedAt: 'b' });
  const copy = withHostBase(text, ['a']);
  assert.deepEqual(JSON.parse(copy), { ...JSON.parse(text), hostBase: ['a'] });
  assert.deepEqual(splitHostBase(JSON.parse(copy)), { workspace: JSON.parse(text), base: ['a'] });
  // Browser mode records nothing; a copy without the member has no base.
  assert.equal(withHostBase(text, undefined), text);
  assert.deepEqual(splitHostBase(JSON.parse(text)).base, undefined);
  // An empty list is a recorded base (continues nothing known); junk in it counts for nothing.
  assert.deepEqual(splitHostBase(JSON.parse(withHostBase(text, []))).base, []);
  assert.deepEqual(splitHostBase({ ...JSON.parse(text), hostBase: [3, '', null, 'x'] }).base, ['x']);
  assert.deepEqual(splitHostBase({ ...JSON.parse(text), hostBase: 'x' }).base, []);
});
