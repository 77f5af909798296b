#!/usr/bin/env bash
# Every scenario both ways: kestrel-replay, with the host in the same process, and
# kestrel-replay.exe under Wine, with the host in kestrel-simhost.exe and every host call of the
# tool over COM. The outputs must be byte for byte equal, and kestrel-replay.exe must end with 0,
# which also says that the server holds no object of the session afterwards.
#
#   compare.sh LINUX_KESTREL_REPLAY SCENARIO_DIR
#
# What cannot be equal across the process boundary, and so is left out here (the one place):
# - the drawing written out (output.drawing): the output's "drawingFile" is the path as written,
#   which each system spells its own way.
# - a refused cast's text: QueryInterface gives back a code and nothing else across processes,
#   so the faulted runs of the live reaction below leave it out.
# - the text of an unreadable-file error, which names the file as each system spells its path
#   (only bad scenarios whose message names a field are compared).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/wine-host.sh
source "$here/../../scripts/wine-host.sh"
linux="$1"
scenarios="$2"
if [[ $# -ne 2 || ! -f "$linux" || ! -x "$linux" ]]; then
  echo "no Linux kestrel-replay${linux:+ at $linux} to compare with: build it first" \
    "(cmake --preset sanitize && cmake --build --preset sanitize --target kestrel-replay)" \
    "and give it to the configure as KESTREL_LINUX_REPLAY" >&2
  exit 1
fi
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a bash "$0" "$@"; fi

kestrel_wine_prepare
# One wineserver for the whole run: each program start then costs a process, not a Wine boot.
wineserver -p
trap 'wineserver -k' EXIT
work="$(mktemp -d)"
trap 'wineserver -k; rm -rf "$work"' EXIT

failed=0
compared=0
run_both() {  # name file
  local name="$1" file="$2" linux_rc=0 windows_rc=0 start end
  "$linux" "$file" >"$work/linux.out" 2>"$work/linux.err" || linux_rc=$?
  start=$(date +%s%N)
  wine "$kestrel_windows_bin/kestrel-replay.exe" "$(kestrel_winpath "$file")" \
    >"$work/windows.out" 2>"$work/windows.err" || windows_rc=$?
  end=$(date +%s%N)
  compared=$((compared + 1))
  if [[ $linux_rc -ne $windows_rc ]] || ! cmp -s "$work/linux.out" "$work/windows.out" ||
    ! cmp -s "$work/linux.err" "$work/windows.err"; then
    failed=$((failed + 1))
    echo "DIFFERS  $name (exit $linux_rc here, $windows_rc through COM)"
    diff -u "$work/linux.out" "$work/windows.out" | head -40 || true
    diff -u "$work/linux.err" "$work/windows.err" | head -10 || true
  else
    echo "equal    $name ($(((end - start) / 1000000)) ms through COM)"
  fi
}

for file in "$scenarios"/*.json; do
  case "$file" in *.expected.json) continue ;; esac
  if grep -q '"output"' "$file"; then
    echo "skipped  $(basename "$file" .json) (a drawing written out)"
    continue
  fi
  run_both "$(basename "$file" .json)" "$file"
done

# Hosts the scenario files do not show, found (or not) through the real window system and COM:
# a modal dialog open, the class not registered, another title, no command line, a history in
# Japanese with a character beyond 16 bits; and a bad scenario, refused by both with exit code 2
# and the same line naming the field.
inline=(
  'host disabled|{"host": {"enabled": false}, "clicks": ["Button1", "Button18"]}'
  'class not registered|{"host": {"registered": false}, "clicks": ["Button1", "Button18"]}'
  'another title|{"host": {"title": "nanoCAD 5 - plan.dwg"}, "clicks": ["Button1", "Button18"]}'
  'no command line|{"host": {"commandLine": false}, "clicks": ["Button18"]}'
  'history in Japanese|{"host": {"history": "線\r\n\ud842\udfb7 OK\n"}, "clicks": ["Button18"]}'
  'a bad scenario|{"clicks": [ "Button1", { "combo": 3.5 } ]}'
)
for entry in "${inline[@]}"; do
  printf '%s' "${entry#*|}" >"$work/inline.json"
  run_both "${entry%%|*}" "$work/inline.json"
done

# Live wiring's reactions with a host call refused, through COM as here: the move's reaction
# mends and cuts, and each member it calls is refused at its first call in it (the scenario's
# first two clicks: the insert, then the move).
live="$scenarios/live_move.json"
if [[ -f "$live" ]]; then
  jq '.clicks |= .[0:2] | .events |= map(select(.click < 2))' "$live" >"$work/live.json"
  "$linux" "$work/live.json" >"$work/live.out"
  while IFS=$'\t' read -r member call; do
    jq --arg m "$member" --argjson c "$call" '.host.faults = [{"member": $m, "call": $c}]' \
      "$work/live.json" >"$work/live_fault.json"
    run_both "live move, $member call $call refused" "$work/live_fault.json"
  done < <(jq -r '.steps[0].calls as $first | .steps[1].calls | to_entries[] |
    select(.key != "QueryInterface") | "\(.key)\t\(($first[.key] // 0) + 1)"' "$work/live.out")
fi

echo "$compared compared, $failed different"
[[ $failed -eq 0 ]]
