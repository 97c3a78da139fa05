#!/bin/sh
# The long crash runs: for each of save, import, restore, backup, patient
# deletion, the sleep-screener save and the RM-44 save, a child process is
# killed at every step of the storage layer's write path, made to fail at
# every step (as on a full disk), and killed at random times until the number
# of kills asked for is reached; the three live savers are killed and made to
# fail at every step. After each, the program folder is checked (see
# tests/crash/crash_test.cpp). Then an update's install is killed and made to
# fail at every step, its undo after a failed swap killed at every step, and
# the install killed at random times as often (see
# utilities/updater/crash/install_crash_test.cpp).
#
#   scripts/crash-test.sh [kills per operation, default 250] [jobs, default 3]
#
# Prints one line per operation: steps, kills, failures, inconsistent states.
set -eu
cd "$(dirname "$0")/.."
kills="${1:-250}"
jobs="${2:-3}"
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake -S . -B build -DTESSALOOM_SLOW_TESTS=ON >/dev/null
cmake --build build -j "$jobs" --target tl_crash_tests tl_crash_child tl_install_crash_tests tl_install_crash_child
status=0
TL_CRASH_KILLS="$kills" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build -L slow -j "$jobs" -V >build/crash-test.log 2>&1 || status=$?
TL_INSTALL_CRASH_KILLS="$kills" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build -R '^InstallCrash\.' -j "$jobs" -V >>build/crash-test.log 2>&1 || status=$?
grep -E "crash (save|import|restore|backup|delete|sleepsave|spotsave|live-window|live-bed|live-simple):" build/crash-test.log | sed 's/^[0-9]*: //'
grep -E "install crash" build/crash-test.log | sed 's/^[0-9]*: //'
grep -E "Failure$|: (kill|failure) at|undo killed at" build/crash-test.log | head -20 || true
[ "$status" -eq 0 ] && echo "crash runs: all consistent" || echo "crash runs: FAILED (build/crash-test.log)"
exit "$status"
