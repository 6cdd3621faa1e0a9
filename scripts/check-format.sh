#!/usr/bin/env bash
# Lists the tracked C++ files whose text differs from what clang-format makes of them
# (.clang-format at the repository root); exits 1 when there is any, 0 when all are formatted.
# `make format` rewrites them. Usage: scripts/check-format.sh [clang-format executable]
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${1:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# One dry run over every file; clang-format names each file it would change in its diagnostics
# ("<file>:<line>:<column>: error: code should be clang-formatted").
report=$(git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' |
         xargs -0 -r "$clang_format" --style=file --dry-run --Werror 2>&1 >/dev/null || true)
unformatted=$(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "These files differ from .clang-format (run 'make format'):" >&2
  printf '%s\n' "$unformatted"
  exit 1
fi
if printf '%s\n' "$report" | grep -q 'error'; then
  # Anything else clang-format reports (a file it cannot read, say) is a failure too.
  printf '%s\n' "$report" >&2
  exit 1
fi
exit 0
