#!/usr/bin/env bash
# Refreshes the pictures in docs/screenshots from the ones the Qt tests draw into the build tree
# (build/sanitize/screenshots). Run it after a change to either window, then commit the pictures.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
cmake --preset sanitize
cmake --build --preset sanitize --target kestrel_app_qt_tests kestrel_sim_qt_tests -j"$(nproc)"
rm -rf build/sanitize/screenshots
ctest --preset sanitize -L qt -j"$(nproc)"
cp -v build/sanitize/screenshots/*.png docs/screenshots/
