#!/usr/bin/env bash
# Installs, builds and runs every test of the project.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all

step() { printf '\n== [%ss] %s\n' "$SECONDS" "$*"; }

step "host: build and unit tests"
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)"

step "host: AddressSanitizer and UndefinedBehaviorSanitizer build and unit tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$(nproc)"
ctest --preset sanitize -j"$(nproc)"

step "page: catalogue, model and storage tests"
npm run --silent test:unit

step "page and host: end-to-end tests (host process over sockets, also under the sanitizers; Chromium in desktop, browser and file modes)"
VL_SANITIZED_HOST_BIN=build/sanitize/host/velmora-comisionamiento npm run --silent test:e2e

step "host: fuzzing the request handling (30 s) beside the workspace check (60 s), AddressSanitizer + UndefinedBehaviorSanitizer"
requestLog=$(mktemp)
host/request_fuzz/run.sh 30 >"$requestLog" 2>&1 &
requestFuzz=$!
workspaceStatus=0
host/fuzz/run.sh 60 || workspaceStatus=$?
requestStatus=0
wait "$requestFuzz" || requestStatus=$?
echo "== request fuzzing"
cat "$requestLog"
rm -f "$requestLog"
(( workspaceStatus == 0 && requestStatus == 0 ))

step "windows: cross-build of the .exe and smoke test under Wine (headless, bounded)"
scripts/windows-smoke.sh

step "all tests passed"
