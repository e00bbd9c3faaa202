#!/usr/bin/env bash
# Runs the end-to-end tests in two lanes side by side, one file at a time in
# each: the browser files, and the host and bridge files, which mostly wait on
# their sockets. With VL_SANITIZED_HOST_BIN set, the host lane then runs the
# host files again against that build (AddressSanitizer and
# UndefinedBehaviorSanitizer). The host lane's report is printed after the
# browser lane's.
set -uo pipefail
cd "$(dirname "$0")/.."
report=$(mktemp)
trap 'rm -f "$report"' EXIT
hostLane() {
  local status=0
  node --test --test-concurrency=1 tests/e2e/host/ tests/e2e/bridge/ || status=1
  if [[ -n "${VL_SANITIZED_HOST_BIN:-}" ]]; then
    echo "== host files again, against the sanitizer build"
    VL_HOST_BIN="$VL_SANITIZED_HOST_BIN" node --test --test-concurrency=1 tests/e2e/host/ || status=1
  fi
  return "$status"
}
hostLane >"$report" 2>&1 &
hosts=$!
node --test --test-concurrency=1 tests/e2e/*.test.mjs
browsers=$?
wait "$hosts"
hostsStatus=$?
cat "$report"
exit $((browsers != 0 || hostsStatus != 0))
