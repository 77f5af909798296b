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

# The prefix, made on first use; the server's class, type library and interfaces registered in
# it (again whenever the server is rebuilt). Needs a display: a Wine process started without one
# leaves the prefix's desktop unusable for windows until its wineserver ends. $1: the prefix's
# folder name inside the build (default wine): a program that stays open (run-windows.sh) has a
# prefix of its own, so that its server is never the one another run's tool reaches.
kestrel_wine_prepare() {
  export WINEPREFIX="$kestrel_windows_build/${1:-wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A wineserver left from an earlier run (perhaps one without a display) ends first.
  timeout 60 wineserver -w || true
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      mkdir -p "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
  local server="$kestrel_windows_bin/kestrel-simhost.exe"
  local tlb="$kestrel_windows_bin/kestrel-simhost.tlb"
  local stamp="$WINEPREFIX/kestrel-simhost.registered"
  if [[ -f "$stamp" && "$stamp" -nt "$server" ]]; then return 0; fi
  wine "$server" --typelib "$(kestrel_winpath "$tlb")" >&2
  kestrel_registry "$(kestrel_winpath "$server")" "$(kestrel_winpath "$tlb")" \
    >"$WINEPREFIX/kestrel-simhost.reg"
  wine regedit /S "$(kestrel_winpath "$WINEPREFIX/kestrel-simhost.reg")" >&2
  wineserver -w
  touch "$stamp"
}

# The registry entries (REGEDIT4) for the server at $1 and its type library at $2: the host's
# class as a local server; each host interface carried as a dispatch interface described by the
# type library; the spreadsheet's program identifier; X11 windows not managed by a window
# manager, so that they come and go at once.
kestrel_registry() {
  local server="${1//\\/\\\\}" tlb="${2//\\/\\\\}"
  local ids="$kestrel_root/host/identifiers.h" simids="$kestrel_root/sim/com/host_ids.h"
  local clsid lib excel
  clsid="$(grep 'kClsidApplication' "$ids" | grep -o '{[^}]*}')"
  lib="$(grep 'kTypeLibrary' "$simids" | grep -o '{[^}]*}')"
  excel="$(grep 'kClsidSpreadsheet' "$simids" | grep -o '{[^}]*}')"
  printf 'REGEDIT4\n\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="N"\n\n'
  printf '[HKEY_CLASSES_ROOT\\CLSID\\%s\\LocalServer32]\n@="%s"\n\n' "$clsid" "$server"
  printf '[HKEY_CLASSES_ROOT\\TypeLib\\%s\\1.0\\0\\win64]\n@="%s"\n\n' "$lib" "$tlb"
  printf '[HKEY_CLASSES_ROOT\\Excel.Application\\CLSID]\n@="%s"\n\n' "$excel"
  local iid
  for iid in $(grep -E 'kIid[A-Za-z]+ = ' "$ids" | grep -vE 'kIid(Unknown|Dispatch) ' |
    grep -o '{[^}]*}'); do
    printf '[HKEY_CLASSES_ROOT\\Interface\\%s\\ProxyStubClsid32]\n' "$iid"
    printf '@="{00020420-0000-0000-C000-000000000046}"\n\n'
    printf '[HKEY_CLASSES_ROOT\\Interface\\%s\\TypeLib]\n@="%s"\n"Version"="1.0"\n\n' "$iid" "$lib"
  done
}
