#!/usr/bin/env bash
# Cross-builds the Windows program and smoke-tests it under Wine, headless, in
# a Wine prefix of its own that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows -j2

export VL_WINDOWS_EXE="$PWD/build/windows/host/velmora-comisionamiento.exe"
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/vl-wine-XXXXXX")"
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# The first start of Wine builds the prefix; the smoke test starts the program
# after that. Without a display, Wine's null graphics driver still gives the
# program its hidden window, through which the end of the session reaches it.
timeout 120 wineboot --init >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w

# Every imported DLL must be one that Windows itself carries, none of the compiler's runtime.
imports=$(x86_64-w64-mingw32-objdump -p "$VL_WINDOWS_EXE" | sed -n 's/^\tDLL Name: //p')
echo "exe: $(stat -c %s "$VL_WINDOWS_EXE") bytes; imports:" $imports
for dll in $imports; do
  if ! find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll" | grep -q .; then
    echo "imports $dll, which is not a Windows system DLL" >&2
    exit 1
  fi
done
SECONDS=0
timeout 300 node --test tests/windows/smoke.mjs
echo "smoke test under Wine: ${SECONDS} s"
