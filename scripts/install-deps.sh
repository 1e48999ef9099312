#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and nothing else.
# Safe to run repeatedly: packages already present are left alone.
# With --bench it also installs the peers the query benchmarks compare
# against (Java processors run in a child JVM, never linked into the
# libraries); `make check` does not pass it.
set -euo pipefail

BENCH=0
for arg in "$@"; do
  case "$arg" in
    --bench) BENCH=1 ;;
    *) echo "usage: $0 [--bench]" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  g++ cmake ninja-build make pkg-config ccache
  libxerces-c-dev libyajl-dev libgmp-dev
  re2c bison  # the query-text scanner and the query grammar are generated at build time
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  unicode-data bzip2  # the NormalizationTest file the normaliser tests read
  libicu-dev libssl-dev  # oracles of the normalisation, case-mapping and crypto tests
  libsqlite3-dev liblmdb-dev  # baselines of the B-tree benchmarks
)

if [ "$BENCH" -eq 1 ]; then
  # The peers of bench_query_xmark; the JDK's java launcher compiles and
  # runs their drivers from source.
  PACKAGES+=(default-jdk-headless libsaxonhe-java basex)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
