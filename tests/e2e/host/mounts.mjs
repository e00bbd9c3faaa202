// Test file systems mounted for one test: a small tmpfs stands for a full
// disk, a read-only bind mount for a folder that cannot be written. Where the
// machine forbids mounting, the test is skipped.
import { execFileSync } from 'node:child_process';

// Runs mount with `args`; gives the reason when the machine refuses.
function mount(args) {
  try {
    execFileSync('mount', args, { stdio: 'pipe' });
    return null;
  } catch (error) {
    return (error.stderr?.toString() || error.message).trim();
  }
}

export async function withMount(t, args, dir, body) {
  const refused = mount([...args, dir]);
  if (refused) {
    t.skip(`this machine does not allow mounting a test file system (${refused})`);
    return;
  }
  try {
    await body();
  } finally {
    execFileSync('umount', [dir]);
  }
}
