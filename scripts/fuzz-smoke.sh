#!/usr/bin/env bash
# Builds every libFuzzer target (clang, ASan+UBSan) and runs each one for a
# bounded time over a copy of its committed seed corpus, several at once.
# A target is a folder fuzz/<library>/<module>/ with sources and a corpus/;
# its program is fuzz_<library>_<module>. New inputs go to the copy, never the
# tree. The seed is fixed, so that a run repeats what an earlier run of the
# same length explored. Usage: fuzz-smoke.sh BUILD_DIR SECONDS [CMAKE_FLAGS...]
set -euo pipefail
build=$1; seconds=$2; shift 2
root=$(cd "$(dirname "$0")/.." && pwd)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON \
  -DKV_TESTS=OFF -DKV_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=(); names=()
for corpus in "$root"/fuzz/*/*/corpus; do
  dir=$(dirname "$corpus")
  module=$(basename "$dir" | tr -- - _)
  lib=$(basename "$(dirname "$dir")")
  name=fuzz_${lib}_${module}
  prog="$build/fuzz/$name"
  [ -x "$prog" ] || { echo "missing fuzz program $prog"; exit 1; }
  work="$build/corpus-$name"
  rm -rf "$work" && mkdir -p "$work" && cp "$corpus"/* "$work"/
  max_len=4096
  [ -f "$dir/max_len" ] && max_len=$(cat "$dir/max_len")
  echo "== $name for ${seconds}s"
  "$prog" -max_total_time="$seconds" -timeout=60 -seed=1 -max_len="$max_len" -print_final_stats=1 "$work" \
    >"$build/$name.log" 2>&1 &
  pids+=($!); names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: passed ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/${names[$i]}.log" | grep -o '[0-9]*$') runs)"
  else
    echo "${names[$i]}: FAILED"; tail -60 "$build/${names[$i]}.log"; status=1
  fi
done
exit $status
