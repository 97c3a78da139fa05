#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format without changing it.
# Lists the files that differ and exits 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi
status=0
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file"
    status=1
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')
if ((status)); then
  echo "these files differ from .clang-format; run clang-format -i on them" >&2
fi
exit "$status"
