#!/usr/bin/env bash
# Installs, builds and runs every test; with the sanitizers too unless
# VANTO_SKIP_SANITIZE is set, the threaded tests under ThreadSanitizer
# unless VANTO_SKIP_TSAN is set, and then the Windows build's unit tests under
# Wine where the cross compiler, Wine and Xvfb are installed (install-deps.sh
# installs them) unless VANTO_SKIP_WINDOWS is set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# How many test programs run side by side: one a core, but no more than the
# memory holds at GiB-per-program ($1), a program's peak resident size with
# room to spare: a machine that runs out of memory kills a test. Measured
# peaks: release at most 0.8 GiB (celvane-demo under test_demo); ASan+UBSan
# 6.25 GiB for test_plugin_0, 5.2 GiB for test_editor, 4.4 GiB for
# celvane-host and celvane-demo, under 2.3 GiB for the rest.
jobs_for() {
  local per_job_gib=$1 cores avail_kib jobs
  cores=$(nproc)
  avail_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  jobs=$(( avail_kib / (per_job_gib * 1024 * 1024) ))
  (( jobs > cores )) && jobs=$cores
  (( jobs < 1 )) && jobs=1
  echo "$jobs"
}
# lavapipe starts LP_NUM_THREADS render threads (one a core by default) in
# every device test program: with $1 programs side by side, each gets its
# share of the cores instead of all of them fighting over every core.
lavapipe_threads() {
  local threads=$(( $(nproc) / $1 ))
  (( threads < 1 )) && threads=1
  echo "$threads"
}
run_tests() {
  local dir=$1 jobs=$2
  LP_NUM_THREADS=${LP_NUM_THREADS:-$(lavapipe_threads "$jobs")} ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
run_tests "$here/build" "$(jobs_for 2)"
if [ -z "${VANTO_SKIP_SANITIZE:-}" ]; then
  "$here/scripts/build.sh" sanitize
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests "$here/build-sanitize" "$(jobs_for 7)"
fi
if [ -z "${VANTO_SKIP_TSAN:-}" ]; then
  "$here/scripts/build.sh" tsan
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_tests "$here/build-tsan" "$(jobs_for 4)"
fi
windows_tools_present() {
  command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine64 ] && command -v Xvfb >/dev/null
}
if [ -z "${VANTO_SKIP_WINDOWS:-}" ] && windows_tools_present; then
  "$here/scripts/build.sh" windows
  "$here/scripts/wine-test.sh" "$here/build-windows"
fi
