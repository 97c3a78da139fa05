#!/usr/bin/env bash
# Configures and builds the suite into build/ (preset "default").
# Warnings are errors in every build of this script, so scripts/run.sh and
# scripts/test.sh share one configuration and the second builds nothing after
# the first; TESSALOOM_WERROR=OFF in the environment turns that off.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" -DTESSALOOM_WERROR="${TESSALOOM_WERROR:-ON}" >/dev/null
cmake --build --preset "$preset"
