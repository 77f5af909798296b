# Shared by scripts/replay-windows.sh and the comparison test: the Windows build of the scenario
# runner, and the Wine prefix inside the build folder in which the host server is registered.
# Source it; it defines functions only.

kestrel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# KESTREL_WINDOWS_BUILD: another build folder of the windows preset.
kestrel_windows_build="${KESTREL_WINDOWS_BUILD:-$kestrel_root/build/windows}"
kestrel_windows_bin="$kestrel_windows_build/bin"

# Builds kestrel-replay.exe and kestrel-simhost.exe when they are missing or out of date. The
# build's own output goes to standard error, so that standard output stays the runner's.
kestrel_windows_make() {
  (
    cd "$kestrel_root"
    if [[ ! -f "$kestrel_windows_build/build.ninja" ]]; then
      cmake --preset windows -B "$kestrel_windows_build" >&2
    fi
    cmake --build "$kestrel_windows_build" --target kestrel-replay kestrel-simhost >&2
  )
}

# A Unix path as Wine's drive Z: names it.
kestrel_winpath() {
  local p
  p="$(realpath -m -- "$1")"
  printf 'Z:%s' "${p//\//\\}"
}

# shellcheck source=scripts/wine-prefix.sh
source "$kestrel_root/scripts/wine-prefix.sh"

# The prefix (kestrel_wine_prefix), with the server's class, type library and interfaces
# registered in it (again whenever the server is rebuilt), as the server itself writes them. Needs
# a display. $1: the prefix's folder name inside the build (default wine): a program that stays
# open (run-windows.sh) has a prefix of its own, so that its server is never the one another
# run's tool reaches.
kestrel_wine_prepare() {
  kestrel_wine_prefix "$kestrel_windows_build/${1:-wine}"
  # A wineserver left from an earlier run (perhaps one without a display) ends first.
  timeout 60 wineserver -w || true
  local server="$kestrel_windows_bin/kestrel-simhost.exe"
  local tlb="$kestrel_windows_bin/kestrel-simhost.tlb"
  local reg="$WINEPREFIX/kestrel-simhost.reg"
  local stamp="$WINEPREFIX/kestrel-simhost.registered"
  if [[ -f "$stamp" && "$stamp" -nt "$server" ]]; then return 0; fi
  wine "$server" --typelib "$(kestrel_winpath "$tlb")" --regfile "$(kestrel_winpath "$reg")" >&2
  wine regedit /S "$(kestrel_winpath "$reg")" >&2
  wineserver -w
  touch "$stamp"
}
