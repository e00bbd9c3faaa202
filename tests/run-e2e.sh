#!/usr/bin/env bash
# Runs the end-to-end tests in two groups side by side, one file at a time in
# each: the browser files, and the host and bridge files, which mostly wait on
# their sockets. The host group's report is printed after the browser group's.
set -uo pipefail
cd "$(dirname "$0")/.."
report=$(mktemp)
trap 'rm -f "$report"' EXIT
node --test --test-concurrency=1 tests/e2e/host/ tests/e2e/bridge/ >"$report" 2>&1 &
hosts=$!
node --test --test-concurrency=1 tests/e2e/*.test.mjs
browsers=$?
wait "$hosts"
hostsStatus=$?
cat "$report"
exit $((browsers != 0 || hostsStatus != 0))
