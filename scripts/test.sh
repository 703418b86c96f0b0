#!/usr/bin/env bash
# Installs, builds and runs every test; with the sanitizers too unless
# VANTO_SKIP_SANITIZE is set, and the threaded tests under ThreadSanitizer
# unless VANTO_SKIP_TSAN is set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
ctest --test-dir "$here/build" --output-on-failure -j "$(nproc)"
if [ -z "${VANTO_SKIP_SANITIZE:-}" ]; then
  "$here/scripts/build.sh" sanitize
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$here/build-sanitize" --output-on-failure -j "$(nproc)"
fi
if [ -z "${VANTO_SKIP_TSAN:-}" ]; then
  "$here/scripts/build.sh" tsan
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$here/build-tsan" --output-on-failure -j "$(nproc)"
fi
