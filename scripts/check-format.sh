#!/usr/bin/env bash
# Fails when a tracked .cpp or .h file differs from what clang-format makes of it with the
# project's .clang-format, naming each such file. Run from anywhere inside the work tree.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format}
if ! command -v "$fmt" >/dev/null 2>&1; then
  echo "clang-format is not installed; formatting not checked"
  exit 0
fi
drift=()
while IFS= read -r -d '' file; do
  "$fmt" --style=file "$file" | cmp -s - "$file" || drift+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#drift[@]} -gt 0 ]; then
  echo "These files differ from clang-format --style=file (run it with -i on them):"
  printf '  %s\n' "${drift[@]}"
  exit 1
fi
echo "formatting: every tracked .cpp/.h file matches clang-format"
