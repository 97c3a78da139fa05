#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format without changing it.
# Lists the files that differ and exits 1 when there are any. Files go to
# clang-format in batches, one batch per core.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -n 32 -P "$(nproc)" clang-format --dry-run --Werror >/dev/null 2>"$report" || status=1
if ((status)); then
  # clang-format names each file that differs in its warnings; anything else
  # it says (a file it could not read) is shown as it stands.
  files=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*\[-Wclang-format-violations\]$/\1/p' "$report" | sort -u)
  if [[ -n "$files" ]]; then
    echo "$files"
    echo "these files differ from .clang-format; run clang-format -i on them" >&2
  else
    cat "$report" >&2
  fi
fi
exit "$status"
