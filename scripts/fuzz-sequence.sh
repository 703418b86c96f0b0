#!/usr/bin/env bash
# Builds the sequence fuzzers with clang (libFuzzer, ASan, UBSan) and runs
# each: scripts/fuzz-sequence.sh [seconds per target, default 60] [libFuzzer options...]
# Targets: the binary sequence file and sequence text loaded into an Environment.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
out="$here/build-fuzz"
mkdir -p "$out/objects"
sources=()
for dir in Base Math Geometry Platform/CrossPlatform/Values Platform/CrossPlatform Sky Clouds; do
  for f in "$here/$dir"/*.cpp; do
    [ -e "$f" ] && sources+=("$f")
  done
done
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
       -fno-sanitize-recover=undefined,float-cast-overflow
       -I"$here" -I"$here/tests" -DVANTO_DATA_DIR="\"$here/data\"")
# Compile the engine once for both targets (in parallel, only what changed).
objects=()
pids=()
for f in "${sources[@]}"; do
  o="$out/objects/$(echo "${f#$here/}" | tr '/' '_').o"
  objects+=("$o")
  if [ ! -e "$o" ] || [ "$f" -nt "$o" ] || [ -n "$(find "$here/Sky" "$here/Clouds" "$here/Base" "$here/Platform" -name '*.h' -newer "$o" -print -quit)" ]; then
    clang++ "${flags[@]}" -c "$f" -o "$o" &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$(nproc)" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
for p in "${pids[@]}"; do wait "$p"; done
link=(-fsanitize=fuzzer,address,undefined,float-cast-overflow -lpthread -ldl)
clang++ "${flags[@]}" "$here/tests/fuzz/SequenceFuzzer.cpp" "${objects[@]}" "${link[@]}" -o "$out/sequence-file-fuzzer"
clang++ "${flags[@]}" -DVANTO_FUZZ_TEXT "$here/tests/fuzz/SequenceFuzzer.cpp" "${objects[@]}" "${link[@]}" -o "$out/sequence-text-fuzzer"
# Seed each corpus with a file this code wrote the first time.
mkdir -p "$out/sequence-file-corpus" "$out/sequence-text-corpus"
if [ -z "$(ls -A "$out/sequence-file-corpus")" ]; then
  cp "$here/tests/Clouds/fixtures/sequence.seq" "$out/sequence-file-corpus/"
fi
if [ -z "$(ls -A "$out/sequence-text-corpus")" ]; then
  cp "$here/tests/Clouds/fixtures/sequence.txt" "$out/sequence-text-corpus/"
fi
"$out/sequence-file-fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 "$@" "$out/sequence-file-corpus"
"$out/sequence-text-fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 "$@" "$out/sequence-text-corpus"
