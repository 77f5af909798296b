#!/usr/bin/env bash
# Installs what Kestrel needs on Debian 12 and the machine lacks:
#   bash scripts/setup.sh run    what building and running the tool needs (packages-run.txt)
#   bash scripts/setup.sh test   that and what the tests add (packages-test.txt)
# dpkg is asked first; the package lists are updated, and apt-get run (with sudo when not root),
# only when something is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
case "${1:-}" in
  run) lists=("$here/packages-run.txt") ;;
  test) lists=("$here/packages-run.txt" "$here/packages-test.txt") ;;
  *)
    echo "usage: setup.sh run|test" >&2
    exit 2
    ;;
esac
mapfile -t wanted < <(cat "${lists[@]}" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$')

# One dpkg query for all of them; a package dpkg has never heard of is missing too.
declare -A installed=()
while read -r name status; do
  if [[ "$status" == installed ]]; then installed["$name"]=1; fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  if [[ -z "${installed[$p]:-}" ]]; then missing+=("$p"); fi
done
if [[ ${#missing[@]} -eq 0 ]]; then exit 0; fi

echo "setup.sh: installing ${missing[*]}" >&2
sudo_cmd=()
if [[ "$(id -u)" -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
