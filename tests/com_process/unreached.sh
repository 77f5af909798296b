#!/usr/bin/env bash
# A session of kestrel-replay.exe whose tool cannot reach the host must fail, never pass with
# empty steps; and a server that the timing program started and ended leaves the next session
# its own host.
#
#   unreached.sh TIMING.exe FORCED_END.exe
#
# A server ended by force leaves its class registered for the prefix until the wineserver ends, so
# creating the host's application reaches the dead server; the tool then takes the running host
# from the running object table, and the next session still reaches its own host. This test ends
# its wineserver afterwards.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/wine-host.sh
source "$here/../../scripts/wine-host.sh"
timing="$1"
forced="$2"
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a bash "$0" "$@"; fi

kestrel_wine_prepare
wineserver -p
work="$(mktemp -d)"
trap 'wineserver -k; rm -rf "$work"' EXIT
server="$kestrel_windows_bin/kestrel-simhost.exe"
other="$kestrel_root/tests/replay/scenarios/button1.json"
demo="$(kestrel_winpath "$kestrel_root/bench/replay/demo_button21.json")"

failed=0
session() {  # expected-exit what
  local expected="$1" what="$2" rc=0
  wine "$kestrel_windows_bin/kestrel-replay.exe" --demo "$demo" >"$work/out" 2>"$work/err" || rc=$?
  if [[ "$expected" == 0 ]]; then
    # The click reached the host: it picked and cut.
    if [[ $rc -ne 0 ]] || ! grep -q '"GetEntity": 1' "$work/out"; then
      echo "FAILED   $what: exit $rc, $(head -c 300 "$work/out") $(cat "$work/err")"
      failed=$((failed + 1))
      return
    fi
  elif [[ $rc -eq 0 ]] || ! grep -q 'never reached the host server' "$work/err"; then
    echo "FAILED   $what: exit $rc, $(cat "$work/err")"
    failed=$((failed + 1))
    return
  fi
  echo "passed   $what"
}

session 0 "a session on its own"
wine "$timing" "$(kestrel_winpath "$server")" "$(kestrel_winpath "$other")" >/dev/null
session 0 "a session after the timing program"
session 0 "a second session after it"
wine "$forced" "$(kestrel_winpath "$server")" "$(kestrel_winpath "$other")"
session 0 "a session after a server ended by force"
echo "$((4 - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
