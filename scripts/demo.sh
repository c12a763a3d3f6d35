#!/usr/bin/env bash
# The one run command: builds the library (Release) and runs the example host against a file
# repository in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-deps.sh
zr_install_deps
build=${ZR_DEMO_BUILD_DIR:-$(pwd)/build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zr_demo_host zrrepos
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/examples/zr_demo_host" "$build/libzrrepos.so" "$work"
