#!/usr/bin/env bash
# Builds Kestrel.exe for 64-bit Windows and packs it with its read-me into
# build/windows/Kestrel-<version>-win64.zip; builds kestrel-simhost.exe beside it, so that
# scripts/run-windows.sh has nothing left to compile.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows --target kestrel_package kestrel-simhost -j"$(nproc)"
ls build/windows/Kestrel-*-win64.zip
