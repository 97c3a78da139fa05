#!/usr/bin/env bash
# Configures and builds the suite into build/ (preset "default").
# TESSALOOM_WERROR=ON in the environment makes warnings errors (scripts/test.sh
# and CI set it).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" -DTESSALOOM_WERROR="${TESSALOOM_WERROR:-OFF}" >/dev/null
cmake --build --preset "$preset"
