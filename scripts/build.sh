#!/usr/bin/env bash
# Configures and builds the suite into build/ (preset "default").
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
