#!/usr/bin/env bash
# The README's two commands as a new user meets them, in a fresh clone outside the repository and
# started from yet another folder: which packages each one installs (dpkg and apt-get are stubs
# on PATH, so nothing is installed and no network is needed), that the run command configures
# once and builds only the tool (cmake is a stub too), and that its arguments are the caller's.
#   bash tests/scripts/run_command_test.sh SOURCE_DIR
set -euo pipefail
src="$(cd "${1:?usage: run_command_test.sh SOURCE_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A fresh clone; the scripts as they are in the source folder, committed or not.
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  git clone --quiet "$src" "$work/clone"
else
  mkdir -p "$work/clone"
  cp "$src/CMakePresets.json" "$work/clone/"
fi
rm -rf "$work/clone/scripts"
cp -r "$src/scripts" "$work/clone/scripts"
clone="$work/clone"

# The stubs. dpkg-query reports as installed what $work/installed lists; apt-get, sudo and cmake
# write what they were asked to $work/log; cmake makes a build folder whose kestrel tells where
# it was started and what it was given.
stubs="$work/stubs"
mkdir -p "$stubs"
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
shift 2  # -W -f=FORMAT
status=0
for p in "$@"; do
  if grep -qx -- "$p" "$KESTREL_STUB/installed"; then
    echo "$p installed"
  else
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
  fi
done
exit "$status"
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$KESTREL_STUB/log"
STUB
cat >"$stubs/sudo" <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
cat >"$stubs/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$KESTREL_STUB/log"
if [[ "$1" == --preset ]]; then
  mkdir -p build/release && touch build/release/build.ninja
elif [[ "$1" == --build ]]; then
  mkdir -p build/release/app/qt
  cat >build/release/app/qt/kestrel <<'PROGRAM'
#!/usr/bin/env bash
echo "started in $PWD"
echo "arguments $*"
if [[ "${1:-}" == --drawing && -f "${2:-}" ]]; then echo "drawing read: $(cat "$2")"; fi
PROGRAM
  chmod +x build/release/app/qt/kestrel
fi
STUB
chmod +x "$stubs"/*
export PATH="$stubs:$PATH" KESTREL_STUB="$work"

# Package lists as one line each, names separated by single spaces.
listed() { sed -e 's/#.*//' -e 's/[[:space:]]//g' "$clone/scripts/$1" | grep -v '^$' | paste -sd' '; }
run_pkgs="$(listed packages-run.txt)"
all_pkgs="$run_pkgs $(listed packages-test.txt)"
without() { tr ' ' '\n' <<<"$2" | grep -vx -- "$1" | paste -sd' '; }

failures=0
expect() {  # name, what was expected, what happened
  if [[ "$2" != "$3" ]]; then
    echo "FAIL $1" >&2
    echo "  expected: $2" >&2
    echo "  got:      $3" >&2
    failures=$((failures + 1))
  fi
}
installs() { grep '^apt-get' "$work/log" | tr '\n' ';' || true; }

# Which packages a setup asks apt-get for, given what is installed.
cases=(
  "run, all there|run|$all_pkgs|"
  "run, only what running needs there|run|$run_pkgs|"
  "run, Qt missing|run|$(without qt6-base-dev "$all_pkgs")|apt-get update;apt-get install -y --no-install-recommends qt6-base-dev;"
  "run, Qt and Wine missing: Wine is for the tests|run|$(without wine "$(without qt6-base-dev "$all_pkgs")")|apt-get update;apt-get install -y --no-install-recommends qt6-base-dev;"
  "test, all there|test|$all_pkgs|"
  "test, Wine and cmake missing|test|$(without wine "$(without cmake "$all_pkgs")")|apt-get update;apt-get install -y --no-install-recommends cmake wine;"
  "test, nothing there|test||apt-get update;apt-get install -y --no-install-recommends $all_pkgs;"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name which there expected <<<"$c"
  tr ' ' '\n' <<<"$there" >"$work/installed"
  : >"$work/log"
  bash "$clone/scripts/setup.sh" "$which" 2>/dev/null
  expect "$name" "$expected" "$(installs)"
done

# The run command from another folder: the drawing named there is the one read; configured on
# the first run only, and only the tool built.
tr ' ' '\n' <<<"$all_pkgs" >"$work/installed"
mkdir -p "$work/elsewhere"
echo "the caller's plan" >"$work/elsewhere/plan.dxf"
echo "the repository's plan" >"$clone/plan.dxf"
for round in first second; do
  : >"$work/log"
  out="$(cd "$work/elsewhere" && bash "$clone/scripts/run.sh" --drawing plan.dxf)"
  expect "run from another folder ($round): started there" "started in $work/elsewhere" \
    "$(grep '^started in' <<<"$out" || true)"
  expect "run from another folder ($round): the caller's drawing" "drawing read: the caller's plan" \
    "$(grep '^drawing read' <<<"$out" || true)"
  configure=""
  if [[ $round == first ]]; then configure="cmake --preset release;"; fi
  expect "run ($round): cmake calls" \
    "${configure}cmake --build --preset release --target kestrel -j${KESTREL_JOBS:-$(nproc)};" \
    "$(grep '^cmake' "$work/log" | tr '\n' ';')"
  expect "run ($round): nothing installed" "" "$(installs)"
done

if [[ $failures -ne 0 ]]; then exit 1; fi
echo "run command and setup: all cases passed"
