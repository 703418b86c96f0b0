#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: scripts/wine-test.sh [build folder [ctest options...]]
# (default build-windows). One Xvfb and one persistent wineserver serve every
# test, in a fresh WINEPREFIX inside the build folder; the server is warmed up
# before CTest (a first Wine process started by CTest under a fresh server
# would keep CTest's output pipe open), and both are stopped by their process
# ids at the end, whatever the tests do.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Wine takes only an absolute prefix.
build=$(cd "${1:-$here/build-windows}" && pwd)
wine_dir=/usr/lib/wine
PATH="$wine_dir:$PATH"

export WINEPREFIX="$build/wineprefix"
# Quiet unless the caller asks for channels (e.g. WINEDEBUG=err+module to see
# why a program does not start).
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts when the prefix is made, and no debugger
# started on a crash (it would wait for input and hold the test until its
# timeout): the crashed test just fails.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"

pids=()
stop() {
  # The server ends the Wine processes of this prefix, then goes itself.
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap stop EXIT

# Waits up to 30 s for a check to hold while process pid runs; false when the
# process ends or the time runs out first.
ready() {
  local pid=$1
  shift
  for _ in $(seq 3000); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  "$@"
}

# Xvfb takes a free display itself (two runs at once cannot pick the same
# one) and writes its number once clients can connect; the tests that draw
# find it there from their first moment.
display_file="$build/xvfb-display"
display_written() { read -r display <"$display_file" 2>/dev/null && [ -n "$display" ]; }
rm -f "$display_file"
Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp >"$display_file" 2>/dev/null &
xvfb=$!
pids+=($xvfb)
if ! ready "$xvfb" display_written; then
  echo "wine-test: Xvfb does not start" >&2
  exit 1
fi
export DISPLAY=":$display"

wineserver -f -p >/dev/null 2>&1 </dev/null &
server=$!
pids+=($server)
# No Wine process starts before the server listens. Debian's Wine keeps a
# prefix's server in a temporary folder that the first process to look for it
# makes and names in the prefix; a first client looking at the same moment
# made a second folder, and then found no server (Wine did not start) or
# started a server of its own there, which served the tests in place of this
# one. The server works in its folder: its socket shows there once it listens.
if ! ready "$server" test -S "/proc/$server/cwd/socket"; then
  echo "wine-test: wineserver does not start for $WINEPREFIX" >&2
  exit 1
fi
# Makes the prefix and starts its services before the tests run; they keep
# running, so they get no pipe of ours.
if ! timeout 300 wine64 cmd /c exit >/dev/null 2>&1 </dev/null; then
  echo "wine-test: Wine does not start in $WINEPREFIX" >&2
  exit 1
fi

timeout 1800 ctest --test-dir "$build" --output-on-failure -j "${VANTO_TEST_JOBS:-$(nproc)}" --timeout 300 "${@:2}"
