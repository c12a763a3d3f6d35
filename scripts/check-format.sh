#!/usr/bin/env bash
# Fails when a tracked .cpp or .h file differs from what clang-format makes of it with the
# project's .clang-format, naming each such file. Run from anywhere inside the work tree.
# clang-format checks the files in place (--dry-run), many files a process and one process per
# core, and names every place it would change.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null 2>&1; then
  echo "clang-format is not installed; formatting not checked"
  exit 0
fi
jobs=${ZR_FORMAT_JOBS:-$(nproc)}
status=0
report=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 32 -P "$jobs" "$fmt" --style=file --dry-run -Werror 2>&1) || status=$?
drift=$(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$drift" ]; then
  echo "These files differ from clang-format --style=file (run it with -i on them):"
  printf '%s\n' "$drift" | sed 's/^/  /'
  exit 1
fi
if [ "$status" != 0 ]; then
  echo "clang-format failed:"
  printf '%s\n' "$report"
  exit 1
fi
echo "formatting: every tracked .cpp/.h file matches clang-format"
