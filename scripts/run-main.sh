#!/usr/bin/env bash
# Runs the example program of a build folder in a fresh scratch folder, so
# that the container it makes lands there, and removes the folder after.
# The program's exit code is the script's. Usage: run-main.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
prog=$(cd "$build" && pwd)/examples/debug/debug
if [ ! -x "$prog" ]; then
  echo "run-main.sh: $prog is not built" >&2
  exit 1
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/debug-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$prog"
