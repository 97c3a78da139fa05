#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Pass "asan" to build and test with the sanitizers instead.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/setup.sh
scripts/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$(nproc)" --no-tests=error
