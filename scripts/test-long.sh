#!/usr/bin/env bash
# The long target: the cases the default run (scripts/test.sh) proves at a small scale, run again at
# full scale (hundreds of kills, many more rounds; cmake/zr_test_costs.cmake lists them in
# ZR_TEST_LONG and tests/support/long_run.h says how a case asks). Builds the same folder as
# scripts/test.sh (AddressSanitizer and UndefinedBehaviorSanitizer), starts a private PostgreSQL
# server, runs the entries of the label long (registered only for `ctest -C long`) and stops the
# server. Run it before resolving a change that touches what those cases cover.
#
#   scripts/test-long.sh             build, start the server, run
#   ZR_LONG_JOBS=2 scripts/test-long.sh  at most 2 entries at once (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# shellcheck source=scripts/install-deps.sh
source scripts/install-deps.sh
zr_install_deps

build=${ZR_BUILD_DIR:-$root/build}
jobs=${ZR_LONG_JOBS:-$(nproc)}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=ON -DZR_WERROR=$werror \
  -DZR_BUILD_BENCH=OFF -DZR_UNITY_BUILD=ON -DZR_UNITY_TESTS=ON
cmake --build "$build" -j "$jobs"

pg_started=0
cleanup() {
  if [ "$pg_started" = 1 ]; then ZR_BUILD_DIR="$build" "$root/scripts/start-postgres.sh" stop || true; fi
}
trap cleanup EXIT
if pg_env=$(ZR_BUILD_DIR="$build" scripts/start-postgres.sh start); then
  eval "$pg_env"
  pg_started=1
elif [ "${CI:-}" = "true" ]; then
  echo "test-long: PostgreSQL could not be started; CI does not skip its tests" >&2
  exit 1
else
  echo "test-long: PostgreSQL could not be started; its tests will be skipped" >&2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$build" && ctest --output-on-failure -C long -L '^long$' -j "$jobs" --timeout 3600)
