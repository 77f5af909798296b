#!/usr/bin/env bash
# CI beyond the README's test command (run after it, so the packages are there): clang builds the
# tree and runs its tests, the fuzz target is built and run briefly from its corpus, clang-tidy
# checks the tool's own code.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
jobs="${KESTREL_JOBS:-$(nproc)}"

# Clang: every library, both executables and every benchmark, and the replay scenarios (whole
# sessions through every handler) built and run. The other test programs are left to the
# sanitizer build: under clang they would more than double this step's cost.
cmake --preset clang
benchmarks="$(cmake --build --preset clang --target help | sed -n 's/^\([a-z_]*_bench\): .*/\1/p')"
# shellcheck disable=SC2086
cmake --build --preset clang -j"$jobs" --target kestrel kestrel-replay kestrel_replay_tests $benchmarks
ctest --preset clang -L replay -j"$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j"$jobs"
# A few seconds from the corpus: the target still runs. New inputs go to the build tree.
mkdir -p build/fuzz/corpus
build/fuzz/fuzz/dxf_fuzz -max_total_time=10 build/fuzz/corpus fuzz/corpus/dxf

KESTREL_TIDY_JOBS="$jobs" bash scripts/tidy.sh
