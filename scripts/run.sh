#!/usr/bin/env bash
# Installs what running needs and is missing, builds the tool (once; later only what changed) and
# opens it beside the embedded simulated host. Arguments go to the host's launcher
# (--drawing FILE.dxf) and are the caller's: the program starts in the caller's folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "${KESTREL_SKIP_SETUP:-0}" != 1 ]]; then bash "$root/scripts/setup.sh" run; fi
(
  cd "$root"
  # Configured once; after that the build itself reconfigures when a CMake file changes.
  if [[ ! -f build/release/build.ninja ]]; then cmake --preset release; fi
  cmake --build --preset release --target kestrel -j"${KESTREL_JOBS:-$(nproc)}"
)
exec "$root/build/release/app/qt/kestrel" "$@"
