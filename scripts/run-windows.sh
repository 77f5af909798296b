#!/usr/bin/env bash
# Kestrel.exe beside the simulated host under Wine, to click through the Windows build on Linux:
# kestrel-simhost.exe serves the demo drawing in its "nanoCAD 5" window, Kestrel.exe stays on top.
# Closing Kestrel's window ends both.
#
#   bash scripts/run-windows.sh                      on the current display
#   bash scripts/run-windows.sh --screenshot FILE    under a virtual display: both windows as a PNG
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/wine-host.sh
source "$here/wine-host.sh"
shot=""
if [[ "${1:-}" == "--screenshot" && $# -eq 2 ]]; then
  shot="$(realpath -m -- "$2")"
elif [[ $# -ne 0 ]]; then
  echo "usage: run-windows.sh [--screenshot FILE.png]" >&2
  exit 2
fi
# The picture is taken with ImageMagick, which the run command does not install.
if [[ -n "$shot" ]] && ! command -v import >/dev/null; then
  echo "run-windows.sh: --screenshot needs ImageMagick's import (apt-get install imagemagick)" >&2
  exit 2
fi

if [[ "${KESTREL_WINDOWS_BUILT:-0}" != 1 ]]; then
  (
    cd "$kestrel_root"
    if [[ ! -f "$kestrel_windows_build/build.ninja" ]]; then
      cmake --preset windows -B "$kestrel_windows_build" >&2
    fi
    cmake --build "$kestrel_windows_build" --target kestrel_exe kestrel-simhost >&2
  )
fi
if [[ -n "$shot" && -z "${KESTREL_SCREEN:-}" ]]; then
  KESTREL_WINDOWS_BUILT=1 KESTREL_SCREEN=1 exec xvfb-run -a -s "-screen 0 1280x720x24" \
    bash "$0" "$@"
fi
if [[ -z "${DISPLAY:-}" ]]; then
  echo "run-windows.sh: no display; use --screenshot FILE for a virtual one" >&2
  exit 2
fi

# A prefix of its own: replays and tests run meanwhile never reach this demo host.
kestrel_wine_prepare wine-run
wineserver -p  # one wineserver for both programs, ended with them
trap 'wineserver -k' EXIT
wine "$kestrel_windows_bin/kestrel-simhost.exe" --demo &
sleep 2  # the host's window first, as a person starts the host before the tool
if [[ -z "$shot" ]]; then
  wine "$kestrel_windows_bin/Kestrel.exe"
else
  wine "$kestrel_windows_bin/Kestrel.exe" &
  sleep 4
  import -window root "$shot"
  echo "$shot"
fi
