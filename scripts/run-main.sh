#!/usr/bin/env bash
# Runs the example program when it has been built; until then, says what the
# build produced.
set -euo pipefail
build=${1:-build}
if [ -x "$build/examples/debug/debug" ]; then
  cd "$build/examples/debug" && exec ./debug
fi
echo "Built:"
for f in "$build"/query/libvintrel22d.so "$build"/storage/libkestrel48d.so; do
  [ -e "$f" ] && echo "  $f"
done
echo "The example program 'debug' is not built yet."
