#!/usr/bin/env bash
# Builds the sequence fuzzers with clang (libFuzzer, ASan, UBSan) and runs
# each: scripts/fuzz-sequence.sh [seconds per target, default 60] [libFuzzer options...]
# Targets: the binary sequence file and sequence text loaded into an Environment.
set -euo pipefail
source "$(dirname "$0")/fuzz-common.sh"
seconds=${1:-60}
shift || true
fuzz_objects Base Math Geometry Platform/CrossPlatform/Values Platform/CrossPlatform Sky Clouds
clang++ "${fuzz_flags[@]}" "$here/tests/fuzz/SequenceFuzzer.cpp" "${objects[@]}" "${fuzz_link[@]}" -o "$out/sequence-file-fuzzer"
clang++ "${fuzz_flags[@]}" -DVANTO_FUZZ_TEXT "$here/tests/fuzz/SequenceFuzzer.cpp" "${objects[@]}" "${fuzz_link[@]}" -o "$out/sequence-text-fuzzer"
fuzz_seed "$out/sequence-file-corpus" "$here/tests/Clouds/fixtures/sequence.seq"
fuzz_seed "$out/sequence-text-corpus" "$here/tests/Clouds/fixtures/sequence.txt"
"$out/sequence-file-fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 "$@" "$out/sequence-file-corpus"
"$out/sequence-text-fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 "$@" "$out/sequence-text-corpus"
