#!/usr/bin/env bash
# kestrel-replay through COM under Wine: bash scripts/replay-windows.sh [--demo] SCENARIO.json
# The tool runs in kestrel-replay.exe, the host in kestrel-simhost.exe, a process of its own;
# every host call of the tool goes over COM between them. Prints what kestrel-replay prints, with
# its exit codes (2 for a bad scenario). Builds the windows preset's programs when needed and
# runs under xvfb-run when there is no display. --demo: the host and drawing start as the run
# command opens them, and the scenario adds to them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/wine-host.sh
source "$here/wine-host.sh"
demo=()
if [[ "${1:-}" == --demo ]]; then
  demo=(--demo)
  shift
fi
if [[ $# -ne 1 ]]; then
  echo "usage: replay-windows.sh [--demo] SCENARIO.json" >&2
  exit 2
fi
if [[ "${KESTREL_WINDOWS_BUILT:-0}" != 1 ]]; then kestrel_windows_make; fi
if [[ -z "${DISPLAY:-}" ]]; then
  KESTREL_WINDOWS_BUILT=1 exec xvfb-run -a bash "$0" "${demo[@]}" "$@"
fi
kestrel_wine_prepare
status=0
wine "$kestrel_windows_bin/kestrel-replay.exe" "${demo[@]}" "$(kestrel_winpath "$1")" || status=$?
exit "$status"
