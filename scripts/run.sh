#!/usr/bin/env bash
# Sets everything up, builds Kestrel and opens it beside the embedded simulated host.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [[ "${KESTREL_SKIP_SETUP:-0}" != 1 ]]; then bash scripts/setup.sh; fi
cmake --preset release
cmake --build --preset release -j"$(nproc)"
exec ./build/release/app/qt/kestrel "$@"
