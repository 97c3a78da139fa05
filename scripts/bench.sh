#!/usr/bin/env bash
# Builds the benchmark programs (build/bench/, the optimised build of
# scripts/build.sh with TESSALOOM_BENCH=ON; the tests' builds leave them out)
# and runs the one named, with any further arguments for it:
#
#   scripts/bench.sh                                  builds every benchmark
#   scripts/bench.sh tl_live_bench --benchmark_filter=Scan
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default -DTESSALOOM_WERROR="${TESSALOOM_WERROR:-ON}" -DTESSALOOM_BENCH=ON >/dev/null
cmake --build --preset default
if (($# > 0)); then
  program="build/bench/$1"
  shift
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  exec "$program" "$@"
fi
