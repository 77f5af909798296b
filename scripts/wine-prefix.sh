# shellcheck shell=sh
# The Wine prefix of a build, made on first use. Sourced by cmake/wine-run.sh (which runs every
# Windows test program) and scripts/wine-host.sh (the runs with the host server registered);
# plain sh, it defines one function.

# kestrel_wine_prefix PREFIX: exports WINEPREFIX with Wine's quiet defaults and makes the prefix
# when it is not there yet, under a lock, as tests start in parallel. It is made without a
# display and its wineserver ended before any program that makes windows: a Wine process started
# without one leaves the prefix's desktop unusable for windows until its wineserver ends.
kestrel_wine_prefix() {
  export WINEPREFIX="$1" WINEDEBUG="${WINEDEBUG:--all}" \
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  if [ -f "$WINEPREFIX/system.reg" ]; then return 0; fi
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      DISPLAY='' wineboot -i >/dev/null 2>&1
      # Windows not managed by a window manager come and go at once.
      DISPLAY='' wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
}
