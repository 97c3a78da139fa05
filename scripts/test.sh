#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Pass "asan" to build and test with the sanitizers instead.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/setup.sh
scripts/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
# Two cases per core: the longest cases wait on real clocks (programs they
# start, pseudo-terminals) and leave their core idle most of the time. The
# sanitizer builds keep one per core (each case is slower and larger there).
jobs=$(nproc)
if [[ $preset == default ]]; then
  jobs=$((jobs * 2))
fi
ctest --preset "$preset" -j "$jobs" --no-tests=error
