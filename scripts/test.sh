#!/usr/bin/env bash
# Sets everything up, builds the tests under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them all.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [[ "${KESTREL_SKIP_SETUP:-0}" != 1 ]]; then bash scripts/setup.sh; fi
export LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
cmake --preset sanitize
cmake --build --preset sanitize -j"$(nproc)"
ctest --preset sanitize -j"$(nproc)"
