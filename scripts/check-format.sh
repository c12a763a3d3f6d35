#!/usr/bin/env bash
# Fails when a tracked .cpp or .h file differs from what clang-format makes of it with the
# project's .clang-format, naming each such file. Run from anywhere inside the work tree.
# The files are checked in parallel, one clang-format per core, a few files per process.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null 2>&1; then
  echo "clang-format is not installed; formatting not checked"
  exit 0
fi
jobs=${ZR_FORMAT_JOBS:-$(nproc)}
export fmt
# Each worker prints the files of its share that drift; it fails only when clang-format itself
# fails, so a drifting file is reported, not mistaken for a broken run.
check_files() {
  local file formatted
  formatted=$(mktemp)
  for file in "$@"; do
    if ! "$fmt" --style=file "$file" >"$formatted"; then
      echo "clang-format failed on $file" >&2
      rm -f "$formatted"
      return 255
    fi
    cmp -s "$formatted" "$file" || printf '%s\n' "$file"
  done
  rm -f "$formatted"
}
export -f check_files
drift=$(git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r -n 16 -P "$jobs" bash -c 'check_files "$@"' _)
if [ -n "$drift" ]; then
  echo "These files differ from clang-format --style=file (run it with -i on them):"
  printf '%s\n' "$drift" | sort | sed 's/^/  /'
  exit 1
fi
echo "formatting: every tracked .cpp/.h file matches clang-format"
