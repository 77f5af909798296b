#!/usr/bin/env bash
# clang-tidy (.clang-tidy: bug-prone and performance checks) over the clang configuration's
# compile commands. Fails on any finding. Without arguments: the code between the tool and the host
# (platform, host, interact, geometry: the host calls, the cutting and joining, where a fault
# corrupts a drawing), the part CI checks; --all: every source of the project, tests, benchmarks,
# the simulated host and the front ends included (about five times the time; run it before a
# merge).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [[ ! -f build/clang/compile_commands.json ]]; then cmake --preset clang >/dev/null; fi
# Qt's generated sources (moc, uic) must exist for the files that include them.
cmake --build --preset clang --target kestrel_app_qt_autogen >/dev/null
if [[ "${1:-}" == --all ]]; then
  pattern='^(app|bench|desktop|fuzz|geometry|host|interact|platform|plot|replay|sim|tests)/'
else
  pattern='^(geometry|host|interact|platform)/'
fi
python3 - "$pattern" <<'PY' >build/clang/tidy-files.txt
import json, os, re, sys
root = os.getcwd()
for entry in json.load(open("build/clang/compile_commands.json")):
    rel = os.path.relpath(entry["file"], root)
    if re.match(sys.argv[1], rel):
        print(rel)
PY
xargs -P "${KESTREL_TIDY_JOBS:-$(nproc)}" -n 1 clang-tidy -p build/clang --quiet <build/clang/tidy-files.txt
