#!/usr/bin/env bash
# Pictures of every core window in all seven languages, under Xvfb:
#   tests/screens/screens.sh [build folder] [output folder]
set -euo pipefail
build=${1:-build}
out=${2:-$build/screens}
cmake --build "$build" --target tl_screens >/dev/null
for lang in 1 2 3 4 5 6 7; do
  xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/tl_screens" "$lang" "$out"
done
echo "pictures in $out"
