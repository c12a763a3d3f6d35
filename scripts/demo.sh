#!/usr/bin/env bash
# The one run command: builds the library (Release) and runs the example host against file
# repositories in a temporary folder. The build is quiet (its output is shown only when it fails);
# the library's own log goes to a file beside the build, named on the screen. It installs only the
# packages the library's build needs, when missing (no test, benchmark or database server package).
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
mkdir -p "$build"
echo "building the library and the example host (Release) in $build ..."
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF \
  -DZR_BUILD_BENCH=OFF "${launcher[@]}" &&
  cmake --build "$build" -j "$(nproc)" --target zr_demo_host zrrepos; } >"$build/demo-build.log" 2>&1; then
  cat "$build/demo-build.log" >&2
  echo "the build failed (its output is above and in $build/demo-build.log)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$build/demo-library.log
rm -f "$log"
"$build/examples/zr_demo_host" "$build/libzrrepos.so" "$work" "$log"
