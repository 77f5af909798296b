#!/usr/bin/env bash
# Kestrel.exe's session tests: the host server registered in the build's Wine prefix, then the
# test program, which starts the server and Kestrel.exe itself. run.sh TEST_PROGRAM.exe
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/wine-host.sh
source "$here/../../scripts/wine-host.sh"
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a bash "$0" "$@"; fi
kestrel_wine_prepare
wine "$1"
