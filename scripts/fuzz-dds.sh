#!/usr/bin/env bash
# Builds the DDS reader's fuzzer with clang (libFuzzer, ASan, UBSan) and runs
# it: scripts/fuzz-dds.sh [seconds, default 60] [libFuzzer options...]
# Its corpus is kept in build-fuzz/dds-corpus, seeded from tests/Direct3D12/textures.
set -euo pipefail
source "$(dirname "$0")/fuzz-common.sh"
seconds=${1:-60}
shift || true
read -r -a vkd3d_flags <<< "$(pkg-config --cflags libvkd3d)"
mkdir -p "$out"
clang++ "${fuzz_flags[@]}" "${vkd3d_flags[@]}" "$here/tests/fuzz/DdsFuzzer.cpp" "$here/Platform/Direct3D12/DdsFile.cpp" "${fuzz_link[@]}" \
  -o "$out/dds-fuzzer"
mkdir -p "$out/dds-corpus"
if [ -z "$(ls -A "$out/dds-corpus")" ]; then
  cp "$here"/tests/Direct3D12/textures/*.dds "$out/dds-corpus/"
fi
"$out/dds-fuzzer" -max_total_time="$seconds" "$@" "$out/dds-corpus"
