#!/usr/bin/env bash
# Installs every Debian package the project needs; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  locales libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers
  glslang-tools spirv-tools libstb-dev nlohmann-json3-dev
  vkd3d-compiler libvkd3d-dev
  clang
  qtbase5-dev qttools5-dev-tools qttranslations5-l10n libxcb1-dev fonts-dejavu-core fonts-wqy-microhei xvfb xauth
  g++-mingw-w64-x86-64-posix wine64 googletest
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: need root to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "install-deps: all packages present"
