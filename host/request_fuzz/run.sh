#!/usr/bin/env bash
# Builds the request fuzz target (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
# Usage: host/request_fuzz/run.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
cmake --preset request-fuzz >/dev/null
cmake --build --preset request-fuzz -j"$(nproc)" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p build/request-fuzz/artifacts
# New inputs go to a scratch folder and the seeds are only read; a failing
# input is kept under build/request-fuzz/artifacts.
build/request-fuzz/host/host_request_fuzz -max_total_time="$seconds" -max_len=8192 \
  -artifact_prefix=build/request-fuzz/artifacts/ -print_final_stats=1 "$work" host/request_fuzz/seeds
