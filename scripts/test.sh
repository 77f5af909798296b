#!/usr/bin/env bash
# Sets everything up, builds the tests under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them all; then cross-builds the Windows programs and runs their tests under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [[ "${KESTREL_SKIP_SETUP:-0}" != 1 ]]; then bash scripts/setup.sh test; fi
export LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
cmake --preset sanitize
cmake --build --preset sanitize -j"$(nproc)"
ctest --preset sanitize -j"$(nproc)"

# Windows: MinGW-w64 programs, their tests under Wine in a prefix inside build/windows, all under
# one virtual display (a Wine process started without one spoils the prefix's desktop for windows).
cmake --preset windows
cmake --build --preset windows -j"$(nproc)"
export WINEPREFIX="$root/build/windows/wine"
if [[ -d "$WINEPREFIX" ]]; then timeout 60 wineserver -w || true; fi
status=0
# A failed test runs once more: under load Wine now and then refuses to start a process (the test
# then fails at once, printing nothing) or a real-time session misses its moment; a fault of the
# program's fails both times.
xvfb-run -a ctest --preset windows -j"$(nproc)" --repeat until-pass:2 || status=$?
if [[ -d "$WINEPREFIX" ]]; then wineserver -k 2>/dev/null || true; fi
exit "$status"
