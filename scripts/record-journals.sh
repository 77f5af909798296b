#!/usr/bin/env bash
# Records the call journals in tests/replay/journals under Wine: each scenario of the same name run
# by kestrel-replay.exe against kestrel-simhost.exe, every host call over COM. The replay tests
# play them back on Linux. Usage: bash scripts/record-journals.sh [NAME...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/wine-host.sh
source "$here/wine-host.sh"
journals="$kestrel_root/tests/replay/journals"
scenarios="$kestrel_root/tests/replay/scenarios"
names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for f in "$journals"/*.jsonl; do names+=("$(basename "$f" .jsonl)"); done
fi
if [[ "${KESTREL_WINDOWS_BUILT:-0}" != 1 ]]; then kestrel_windows_make; fi
if [[ -z "${DISPLAY:-}" ]]; then
  KESTREL_WINDOWS_BUILT=1 exec xvfb-run -a bash "$0" "${names[@]}"
fi
kestrel_wine_prepare
for name in "${names[@]}"; do
  wine "$kestrel_windows_bin/kestrel-replay.exe" --journal "$(kestrel_winpath "$journals/$name.jsonl")" \
    "$(kestrel_winpath "$scenarios/$name.json")" >/dev/null
  echo "$journals/$name.jsonl"
done
