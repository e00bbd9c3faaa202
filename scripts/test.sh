#!/usr/bin/env bash
# Installs, builds and runs every test of the project.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

step() { printf '\n== %s\n' "$*"; }

step "host: build and unit tests"
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)"

step "page: catalogue, model and storage tests"
npm run --silent test:unit
