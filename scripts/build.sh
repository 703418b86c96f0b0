#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [release|sanitize|tsan|windows] [target...]
# (targets named after the configuration are built alone, with what they need)
# (tsan builds only the test executables that run threads, under ThreadSanitizer;
# windows cross-compiles the libraries, the plug-in DLL and their unit tests
# with mingw-w64 into build-windows, with the native tools of build/bin, or
# of VANTO_NATIVE_TOOLS_DIR, for the shaders of its device tests).
# With CI set (.ci/run sets it), a build spends as little as a fresh machine
# can: precompiled common headers, lld, the engine's libraries in unity
# batches, the test programs in unity batches of 36 sources, one for all but
# the device tests' two (every batch compiles the GoogleTest and fixture code
# its sources share once more: their five batches of 16 took a fifth more CPU
# than one, and one alone ran long after every other step) at -Og (half the
# compile time of -O1 under the sanitizers; the engine they test keeps its
# own flags; at -O0 in the ASan+UBSan build, a quarter less again, where
# the tests' time is the engine's), only what the tests run (no benchmarks,
# no generators run by hand), no debug information in release and Windows
# and line tables only in the sanitizer builds, which compile at -O1 like the
# Windows build (their runs look for faults, not speed); the effect compiler
# and its DXBC writer compile at -O1 (code generation is most of their
# compile, and the shaders' compile is the external compiler's), at -O0 like
# the test programs in the ASan+UBSan build, whose tests are all that runs them.
# A fault's report
# still names the function (and, in the sanitizer builds, the line).
# The sanitizer builds take the compiled effects of the release build in
# build/ when there is one (or of the build folder VANTO_EFFECTS_BUILD_DIR
# names; empty: none), bringing them up to date there, instead of compiling
# the same shaders again.
# VANTO_JOBS sets how many compile jobs run at once (default: one a core).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
shift || true
targets=()
case "$config" in
  release)  dir="$here/build";          flags=();                                            debug_level=0 ;;
  sanitize) dir="$here/build-sanitize"; flags=(-DVANTO_SANITIZE=ON -DVANTO_BUILD_BENCHMARKS=OFF); debug_level=1 ;;
  tsan)     dir="$here/build-tsan";     flags=(-DVANTO_TSAN=ON -DVANTO_BUILD_BENCHMARKS=OFF);     debug_level=1
            targets=(--target test_base test_sky test_clouds test_weather test_plugin_threads) ;;
  windows)  dir="$here/build-windows";  flags=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
            # The native effect compiler (a release build's) translates the Direct3D 11 tests' shaders.
            flags+=(-DVANTO_NATIVE_TOOLS_DIR="${VANTO_NATIVE_TOOLS_DIR:-$here/build/bin}")
            debug_level=0 ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
if [ -n "${CI:-}" ]; then
  test_optimize=-Og tool_optimize=-O1
  if [ "$config" = sanitize ]; then test_optimize=-O0 tool_optimize=-O0; fi
  flags+=(-DVANTO_UNITY_ENGINE=16 -DVANTO_BUILD_BENCHMARKS=OFF -DVANTO_BUILD_HAND_TOOLS=OFF -DVANTO_DEBUG_LEVEL=$debug_level
          -DVANTO_PRECOMPILE=ON -DVANTO_USE_LLD=ON -DVANTO_UNITY_TESTS=36 -DVANTO_TEST_OPTIMIZE=$test_optimize
          -DVANTO_TOOL_OPTIMIZE=$tool_optimize)
  if [ "$config" != release ]; then
    flags+=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG")
  fi
fi
if [ "$config" = sanitize ] || [ "$config" = tsan ]; then
  effects_from=${VANTO_EFFECTS_BUILD_DIR-$here/build}
  if [ -n "$effects_from" ] && [ ! -f "$effects_from/build.ninja" ]; then
    effects_from=
  fi
  flags+=("-DVANTO_EFFECTS_BUILD_DIR=$effects_from")
fi
for target in "$@"; do targets+=(--target "$target"); done
cmake -S "$here" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --parallel "${VANTO_JOBS:-$(nproc)}" "${targets[@]}"
