# Shared by the fuzz scripts (sourced, not run): where the fuzzers go, the
# engine's sources by folder, and compiling them once into objects that later
# runs reuse until a source or header changes.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$here/build-fuzz"
fuzz_flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
            -fno-sanitize-recover=undefined,float-cast-overflow
            -I"$here" -I"$here/tests" -DVANTO_DATA_DIR="\"$here/data\"")
fuzz_link=(-fsanitize=fuzzer,address,undefined,float-cast-overflow -lpthread -ldl)

# fuzz_objects DIR...: compiles every .cpp of the folders (in parallel, only
# what changed) and leaves the object files in the array `objects`.
fuzz_objects() {
  mkdir -p "$out/objects"
  objects=()
  local pids=() f o
  for dir in "$@"; do
    for f in "$here/$dir"/*.cpp; do
      [ -e "$f" ] || continue
      o="$out/objects/$(echo "${f#$here/}" | tr '/' '_').o"
      objects+=("$o")
      if [ ! -e "$o" ] || [ "$f" -nt "$o" ] || [ -n "$(find "$here/Sky" "$here/Clouds" "$here/Base" "$here/Math" "$here/Platform" -name '*.h' -newer "$o" -print -quit)" ]; then
        clang++ "${fuzz_flags[@]}" -c "$f" -o "$o" &
        pids+=($!)
        if [ "${#pids[@]}" -ge "$(nproc)" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
      fi
    done
  done
  for o in "${pids[@]}"; do wait "$o"; done
}

# fuzz_seed CORPUS FILE: copies FILE into the corpus folder the first time.
fuzz_seed() {
  mkdir -p "$1"
  if [ -z "$(ls -A "$1")" ]; then cp "$2" "$1/"; fi
}
