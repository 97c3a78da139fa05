#!/usr/bin/env bash
# The user manual's pictures (lan/manual/pictures/*.png), drawn anew from the
# program in English, simplified and traditional Chinese under Xvfb:
#   tests/screens/manual-pictures.sh [build folder]
# The keyboard walk draws the main window, the register and the review
# window; the screens program every other window. Which drawn picture makes
# which manual picture, and how it is cut, is listed in manualpictures.cpp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
drawn=$(mktemp -d)
trap 'rm -rf "$drawn"' EXIT
cmake --build "$build" --target tl_screens tl_keyboardwalk_tests >/dev/null
for lang in 2 1 3; do
  xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/tl_screens" "$lang" "$drawn" >/dev/null
done
TL_SCREENSHOT_DIR=$drawn xvfb-run -a -s "-screen 0 1600x900x24" \
  "$build/tests/tl_keyboardwalk_tests" \
  --gtest_filter='*English*:*/Chinese*:*TraditionalChinese*' >/dev/null
QT_QPA_PLATFORM=offscreen "$build/tests/tl_screens" --manual "$drawn" "$here/../../lan/manual/pictures"
echo "pictures in $here/../../lan/manual/pictures"
