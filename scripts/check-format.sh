#!/usr/bin/env bash
# Lists the tracked C++ files whose text differs from what clang-format makes of them
# (.clang-format at the repository root); exits 1 when there is any, 0 when all are formatted.
# Usage: scripts/check-format.sh [clang-format executable]
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${1:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

unformatted=0
while IFS= read -r -d '' file; do
  if ! "$clang_format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file"
    unformatted=1
  fi
done < <(git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp')
exit "$unformatted"
