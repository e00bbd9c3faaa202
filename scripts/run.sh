#!/usr/bin/env bash
# Installs what building and starting the host needs, builds the program alone
# (no tests, in a build folder of its own) and starts it on its default port;
# it prints the address and opens the browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_TESTS=OFF >/dev/null
cmake --build build/app -j"$(nproc)" --target velmora-comisionamiento
exec build/app/host/velmora-comisionamiento "$@"
