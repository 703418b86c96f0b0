#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [release|sanitize|tsan]
# (tsan builds only the test executables that run threads, under ThreadSanitizer)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
targets=()
case "$config" in
  release)  dir="$here/build";          flags=() ;;
  sanitize) dir="$here/build-sanitize"; flags=(-DVANTO_SANITIZE=ON -DVANTO_BUILD_BENCHMARKS=OFF) ;;
  tsan)     dir="$here/build-tsan";     flags=(-DVANTO_TSAN=ON -DVANTO_BUILD_BENCHMARKS=OFF)
            targets=(--target test_base test_sky test_clouds test_weather) ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
cmake -S "$here" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
