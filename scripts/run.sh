#!/usr/bin/env bash
# Installs, builds and runs the main program, celvane-host: a stand-in game
# engine that drives the render plug-in through its C interface on a
# headless Vulkan device (lavapipe where there is no GPU) and writes
# pictures of the same view at dawn, noon, dusk and night of the default
# sequence. Options go to celvane-host (see celvane-host --help).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
# Only the host, the plug-in and its shaders: the tests are built by scripts/test.sh.
"$here/scripts/build.sh" release celvane-host
pictures="$here/build/celvane-pictures"
"$here/build/bin/celvane-host" --output "$pictures" "$@"
echo "The pictures are in $pictures"
