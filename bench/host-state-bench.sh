#!/usr/bin/env bash
# Builds the in-process timer of the workspace store and runs the store
# benchmark against the host binary (VL_HOST_BIN, default
# build/default/host/velmora-comisionamiento). Needs curl.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/bench
g++ -std=c++20 -O2 -g -Ihost/src bench/host-state-store.cpp host/src/workspace_store.cpp \
  host/src/durable_file.cpp host/src/state_reader.cpp host/src/json_scanner.cpp host/src/log_line.cpp \
  host/src/content_digest.cpp host/src/leftover_files.cpp host/src/mapped_file.cpp host/src/state_upload.cpp \
  -o build/bench/host-state-store
node bench/host-state-bench.mjs build/bench/host-state-store
