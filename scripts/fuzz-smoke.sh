#!/usr/bin/env bash
# Builds every libFuzzer target (clang, ASan+UBSan) and runs each one for a
# bounded time over a copy of its committed seed corpus.
# A target is a folder fuzz/<library>/<module>/ with sources and a corpus/;
# its program is fuzz_<library>_<module>. New inputs go to the copy, never the
# tree. The seed is fixed, so that a run repeats what an earlier run of the
# same length explored. At most one target per processor runs at a time, so
# that each gets its share of the machine whatever the number of targets (an
# input near the per-input limit must not pass it for want of a processor). Usage: fuzz-smoke.sh BUILD_DIR SECONDS [CMAKE_FLAGS...]
set -euo pipefail
build=$1; seconds=$2; shift 2
root=$(cd "$(dirname "$0")/.." && pwd)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON \
  -DKV_TESTS=OFF -DKV_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
slots=$(nproc)
declare -A running=()
status=0
# Reports the target that ended with pid $1 and exit status $2.
report() {
  local name=${running[$1]}
  unset "running[$1]"
  if [ "$2" -eq 0 ]; then
    echo "$name: passed ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "$name: FAILED"; tail -60 "$build/$name.log"; status=1
  fi
}
# Waits for one running target to end and reports it.
reap() {
  local done_pid rc=0
  wait -n -p done_pid "${!running[@]}" || rc=$?
  report "$done_pid" "$rc"
}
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
  while [ "${#running[@]}" -ge "$slots" ]; do reap; done
  echo "== $name for ${seconds}s"
  "$prog" -max_total_time="$seconds" -timeout=60 -seed=1 -max_len="$max_len" -print_final_stats=1 "$work" \
    >"$build/$name.log" 2>&1 &
  running[$!]=$name
done
while [ "${#running[@]}" -gt 0 ]; do reap; done
exit $status
