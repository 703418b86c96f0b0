#!/usr/bin/env bash
# Installs, builds and runs every test; with the sanitizers too unless
# VANTO_SKIP_SANITIZE is set, the threaded tests under ThreadSanitizer
# unless VANTO_SKIP_TSAN is set, and the Windows build's unit tests under Wine
# when VANTO_WINDOWS is set (off until its cost fits the CI budget).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# How many test programs run side by side: one a core, but no more than the
# memory holds at GiB-per-program ($1). A sanitized device test program takes
# several GiB, and a machine that runs out of memory kills a test.
jobs_for() {
  local per_job_gib=$1 cores avail_kib jobs
  cores=$(nproc)
  avail_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  jobs=$(( avail_kib / (per_job_gib * 1024 * 1024) ))
  (( jobs > cores )) && jobs=$cores
  (( jobs < 1 )) && jobs=1
  echo "$jobs"
}
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
ctest --test-dir "$here/build" --output-on-failure -j "$(jobs_for 2)"
if [ -z "${VANTO_SKIP_SANITIZE:-}" ]; then
  "$here/scripts/build.sh" sanitize
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$here/build-sanitize" --output-on-failure -j "$(jobs_for 4)"
fi
if [ -z "${VANTO_SKIP_TSAN:-}" ]; then
  "$here/scripts/build.sh" tsan
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$here/build-tsan" --output-on-failure -j "$(jobs_for 4)"
fi
if [ -n "${VANTO_WINDOWS:-}" ]; then
  "$here/scripts/build.sh" windows
  "$here/scripts/wine-test.sh" "$here/build-windows"
fi
