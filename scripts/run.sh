#!/usr/bin/env bash
# Installs, builds and runs the main program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
"$here/build/celvane-demo"
