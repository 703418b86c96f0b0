#!/usr/bin/env bash
# Runs one Windows test program for CTest: scripts/wine-run.sh <wine> <program> [arguments...]
# (the Windows build's CMAKE_CROSSCOMPILING_EMULATOR).
# Wine hands every process it starts the standard error of the process that
# started it, and some of them outlive the test: the console host Wine starts
# for a console program is left running when that program is stopped with
# TerminateProcess (the RunCommandLine time-out test does). Holding CTest's
# output pipe, such a process kept the test waiting until its time-out
# although the program had ended. The program writes to a file instead,
# printed here once it has ended; a process left behind holds only the file.
set -u
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
exit "$status"
