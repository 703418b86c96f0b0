#!/usr/bin/env bash
# Builds the compiled-effect-file fuzzer with clang (libFuzzer, ASan, UBSan)
# and runs it: scripts/fuzz-effect-file.sh [seconds, default 60] [libFuzzer options...]
set -euo pipefail
source "$(dirname "$0")/fuzz-common.sh"
seconds=${1:-60}
shift || true
fuzz_objects Base Math Geometry Platform/CrossPlatform/Values Platform/CrossPlatform
clang++ "${fuzz_flags[@]}" "$here/tests/fuzz/EffectFileFuzzer.cpp" "${objects[@]}" "${fuzz_link[@]}" -o "$out/effect-file-fuzzer"
# Seed the corpus with a small valid file the first time.
mkdir -p "$out/corpus"
if [ -z "$(ls -A "$out/corpus")" ]; then
  printf 'texture t 2d read_only 0\r\nSamplerState s 1,LINEAR,WRAP,WRAP,CLAMP\r\nBlendState B true,(true,false),1,1,4,5,1,0,(15)\r\n{\r\n\ttechnique a\r\n\t{\r\n\t\tpass p\r\n\t\t{\r\n\t\t\tpixel(float32abgr): a.spv(main),(t:(0,1003),s:(1),c:(4))\r\n\t\t}\r\n\t}\r\n}\r\n' > "$out/corpus/seed.ekto"
fi
"$out/effect-file-fuzzer" -max_total_time="$seconds" "$@" "$out/corpus"
