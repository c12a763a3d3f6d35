#!/usr/bin/env bash
# Fuzzing: builds every target of tests/fuzz/ with clang as a libFuzzer program (with
# AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a while.
#
#   scripts/fuzz.sh [seconds per target (default 60)] [target ...]   (all targets when none named)
#
# Each target starts from its seed corpus (tests/fuzz/corpus/<target>/) and its past crashes
# (tests/fuzz/crashes/<target>/), with the words of its format (tests/fuzz/dict/<target>.dict).
# Inputs that reach new code are kept in build-fuzz/corpus/<target>/; an input that crashes, breaks
# a property the target checks or runs past the time limit is saved as
# tests/fuzz/crashes/<target>/crash-<hash> (or timeout-, leak-, oom-). A saved input stays there
# once its cause is fixed: zr_fuzz_replay replays it in every test run. Exits non-zero when any
# target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd tests/fuzz && ls -- *_fuzz.cpp | sed 's/_fuzz\.cpp$//')
fi

# shellcheck source=scripts/install-deps.sh
source scripts/install-deps.sh
# clang with its sanitizer and libFuzzer runtimes (Debian bookworm: clang 14).
ZR_PACKAGES+=(clang-14 libclang-rt-14-dev)
zr_install_deps

cxx=${ZR_FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}
cc=${ZR_FUZZ_CC:-$(command -v clang-14 || command -v clang)}
build=${ZR_FUZZ_BUILD_DIR:-$root/build-fuzz}
flags="-O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_COMPILER="$cc" "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
  -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF -DZR_FUZZ_LIBFUZZER=ON "${launcher[@]}"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/zr_fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
found=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  crashes="$root/tests/fuzz/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  dict=()
  [ -f "$root/tests/fuzz/dict/$target.dict" ] && dict=(-dict="$root/tests/fuzz/dict/$target.dict")
  echo "=== $target: $seconds s"
  if ! "$build/tests/fuzz/zr_fuzz_$target" -max_total_time="$seconds" -timeout=60 \
    -report_slow_units=100000 "${dict[@]}" \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" \
    "$root/tests/fuzz/corpus/$target" "$crashes"; then
    found+=("$target")
  fi
done

if [ ${#found[@]} -gt 0 ]; then
  echo "Findings (inputs in tests/fuzz/crashes/<target>/): ${found[*]}" >&2
  exit 1
fi
echo "No findings in ${#targets[@]} targets."
