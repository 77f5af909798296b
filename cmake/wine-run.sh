#!/bin/sh
# Runs a Windows program under Wine in the build tree's own prefix: wine-run.sh PREFIX PROGRAM ARGS...
# Programs that make windows need a display: run the tests under xvfb-run.
set -e
prefix=$1
shift
# shellcheck source=scripts/wine-prefix.sh
. "$(dirname "$0")/../scripts/wine-prefix.sh"
kestrel_wine_prefix "$prefix"
exec wine "$@"
