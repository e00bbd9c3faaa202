#!/usr/bin/env bash
# Installs what building and testing need on Debian 12: compilers, Boost,
# GoogleTest, Chromium for the browser tests, the Windows cross compiler and
# Wine for the Windows smoke test, and the pinned npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build git ca-certificates
  libboost1.81-dev libboost-json1.81-dev libgtest-dev
  librsvg2-bin xdg-utils poppler-utils
  chromium fonts-liberation
  clang libclang-rt-14-dev libfuzzer-14-dev
  g++-mingw-w64-x86-64-posix wine wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from another source than Debian's; only add it when absent.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

npm ci --no-audit --no-fund --loglevel=error
