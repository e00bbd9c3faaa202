#!/usr/bin/env bash
# Builds the fuzz target of the workspace check with clang and runs it for a
# bounded time under AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: host/fuzz/run.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
build=build/fuzz
CXX=clang++ cmake -S host/fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
# New inputs go to a scratch folder and the seed corpus is only read; a failing
# input is kept under build/fuzz/artifacts.
"$build/validated_state_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=10 -dict=host/fuzz/json.dict -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
  "$work" host/fuzz/corpus
