#!/usr/bin/env bash
# Builds the libFuzzer programs (preset "fuzz": clang, address and
# undefined-behaviour sanitizers, build-fuzz/) and runs each for the given
# number of seconds, starting from its checked-in corpus. New inputs go to
# build-fuzz/fuzz/corpus/<target>/, findings to build-fuzz/fuzz/findings/.
#
#   scripts/fuzz.sh [seconds per target] [parallel jobs] [target name...]
#
# Each target is built and run on its own: one that fails to build or finds
# something does not stop the others, and the script exits 1 at the end.
# A finding is reproduced with the replay program of the default build:
#   build/fuzz/fuzz_<name> build-fuzz/fuzz/findings/<name>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${2:-3}"
shift $(( $# > 2 ? 2 : $# ))
wanted=("$@")

if ! command -v clang++ >/dev/null; then
  echo "the fuzz preset needs clang: apt-get install clang" >&2
  exit 1
fi
cmake --preset fuzz >/dev/null
list=build-fuzz/fuzz/targets.txt
targets=()
while read -r program corpus; do
  [[ -z "$program" ]] && continue
  name="${program#fuzz_}"
  name="${name%_libfuzzer}"
  if ((${#wanted[@]})) && [[ ! " ${wanted[*]} " =~ " ${name} " ]]; then
    continue
  fi
  targets+=("$program")
done <"$list"
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets (is clang installed?)" >&2
  exit 1
fi
# Each program is built on its own, so one that does not compile stops only
# itself; the run still fails at the end.
status=0
built=()
for program in "${targets[@]}"; do
  if cmake --build --preset fuzz --target "$program" >"build-fuzz/fuzz/$program.build.log" 2>&1; then
    built+=("$program")
  else
    echo "${program}: BUILD FAILED, see build-fuzz/fuzz/$program.build.log"
    status=1
  fi
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

run_one() {
  local program="$1" corpus="$2" name work findings
  name="${program#fuzz_}"
  name="${name%_libfuzzer}"
  work="build-fuzz/fuzz/corpus/$name"
  findings="build-fuzz/fuzz/findings/$name"
  mkdir -p "$work" "$findings"
  if build-fuzz/fuzz/"$program" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "$corpus" >"build-fuzz/fuzz/$name.log" 2>&1; then
    echo "$name: $(grep -a -m1 'stat::number_of_executed_units' "build-fuzz/fuzz/$name.log" | awk '{print $2}') runs, no finding"
  else
    echo "$name: FINDING, see build-fuzz/fuzz/$name.log and $findings/"
    return 1
  fi
}

running=0
while read -r program corpus; do
  [[ " ${built[*]} " =~ " ${program} " ]] || continue
  run_one "$program" "$corpus" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
done <"$list"
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
