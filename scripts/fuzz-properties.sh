#!/usr/bin/env bash
# Builds the property fuzzer with clang (libFuzzer, ASan, UBSan) in
# build-fuzz-properties and runs it: scripts/fuzz-properties.sh [seconds, default 60] [libFuzzer options...]
# It drives the plug-in's property exports, by name and by code, on a renderer
# made on a lavapipe device; its corpus is kept in build-fuzz-properties/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
out="$here/build-fuzz-properties"
# The effect compiler runs under the sanitizers while the build makes the effects.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTO_FUZZ=ON \
      -DVANTO_BUILD_TESTS=OFF -DVANTO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$out" --target property-fuzzer -j "${VANTO_JOBS:-3}"
mkdir -p "$out/corpus"
# The CPU Vulkan driver keeps allocations for the life of the process; the
# fuzzer's own leak check looks at what each input leaves behind.
ASAN_OPTIONS=detect_leaks=1 "$out/tests/fuzz/property-fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 "$@" "$out/corpus"
