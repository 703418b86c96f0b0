#!/usr/bin/env bash
# Installs, builds and runs the main program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
"$here/build/celvane-demo"
# Until the render plug-in drives frames, the headless Vulkan host draws a
# frame through the Vulkan back end (framebuffers with depth, a cubemap, a
# compute pass, structured-buffer triangles) and writes it as a PNG.
"$here/build/bin/vanto-headless-host" "$here/build/celvane-frame.png"
