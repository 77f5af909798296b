#!/usr/bin/env bash
# Installs what Kestrel needs on Debian 12: the build tools, the libraries and a Japanese font.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sudo_cmd=()
if [[ "$(id -u)" -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
# shellcheck disable=SC2046
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends $(grep -v '^#' "$here/packages.txt")
