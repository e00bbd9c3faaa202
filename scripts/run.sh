#!/usr/bin/env bash
# Installs, builds and starts the host on its default port; it prints the
# address and opens the browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target velmora-comisionamiento
exec build/default/host/velmora-comisionamiento "$@"
