#!/usr/bin/env bash
# The one run command: builds the library (Release) and runs the example host against file
# repositories in a temporary folder. The build shows one line per step ("[12/160] Building ...");
# its whole output goes to a file beside the build (shown in full only when it fails), as does the
# library's own log, named on the screen. ZR_DEMO_JOBS sets how many compile jobs run at once
# (default: one per processor). It installs only the packages the library's build needs, when
# missing (no test, benchmark or database server package).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/install-deps.sh
source scripts/install-deps.sh
ZR_PACKAGES=("${ZR_BUILD_PACKAGES[@]}")
zr_install_deps
build=${ZR_DEMO_BUILD_DIR:-$(pwd)/build-release}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs=${ZR_DEMO_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "ZR_DEMO_JOBS must be a whole number of compile jobs from 1 up, not \"$jobs\"" >&2
  exit 2
fi
mkdir -p "$build"
log=$build/demo-build.log
echo "building the library and the example host (Release, $jobs jobs) in $build"
echo "(the build's whole output goes to $log)"
# Each step's progress line is shown as the build makes it; everything else goes to the log only.
# The shell reads the pipe line by line (an awk may read its input in blocks, showing the lines in
# bursts).
show_progress() {
  local line
  while IFS= read -r line; do
    if [[ $line =~ ^\[[0-9]+/[0-9]+\]\  ]]; then printf '  %s\n' "$line"; fi
  done
}
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF \
  -DZR_BUILD_BENCH=OFF "${launcher[@]}" &&
  cmake --build "$build" -j "$jobs" --target zr_demo_host zrrepos; } 2>&1 |
  tee "$log" | show_progress; then
  cat "$log" >&2
  echo "the build failed (its output is above and in $log)" >&2
  exit 1
fi
echo "built"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
library_log=$build/demo-library.log
rm -f "$library_log"
"$build/examples/zr_demo_host" "$build/libzrrepos.so" "$work" "$library_log"
