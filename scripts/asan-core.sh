#!/usr/bin/env bash
# The part of the sanitizer run that CI affords on every change: the asan
# preset (AddressSanitizer and UBSan, build-asan/) builds the GUI-free
# libraries below the given folders with their tests and fuzz replay
# programs, and runs those tests. `scripts/test.sh asan` builds and runs all
# of the suite under the sanitizers.
#
#   scripts/asan-core.sh [--build-only|--test-only] [folder...]
#                                 default folders: common analysis decompress
set -euo pipefail
cd "$(dirname "$0")/.."
steps=both
case "${1:-}" in
--build-only) steps=build && shift ;;
--test-only) steps=test && shift ;;
esac
folders=("$@")
if ((${#folders[@]} == 0)); then
  folders=(common analysis decompress)
fi
if [[ $steps != test ]]; then
  scripts/setup.sh
  cmake --preset asan -DTESSALOOM_WERROR="${TESSALOOM_WERROR:-ON}" >/dev/null
  cmake --build --preset asan --target "${folders[@]/%//all}"
fi
if [[ $steps == build ]]; then
  exit 0
fi
export QT_QPA_PLATFORM=offscreen
status=0
for folder in "${folders[@]}"; do
  ctest --test-dir "build-asan/$folder" -j "$(nproc)" --no-tests=error --output-on-failure || status=1
done
exit "$status"
