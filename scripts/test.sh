#!/usr/bin/env bash
# The one test command: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, starts a private PostgreSQL server, runs every test, stops the server,
# then runs the test programs that start threads under ThreadSanitizer (scripts/tsan.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# shellcheck source=scripts/install-deps.sh
source scripts/install-deps.sh
zr_install_deps

build=${ZR_BUILD_DIR:-$root/build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
# A unity build of the folder libraries and of the test programs: a library's sources compile in
# batches and a test program's as one unit, which parse the shared headers once per batch or
# program (a run on a two-core machine without a compiler cache is the measure).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=ON -DZR_WERROR=$werror \
  -DZR_BUILD_BENCH=OFF -DZR_UNITY_BUILD=ON -DZR_UNITY_TESTS=ON
cmake --build "$build" -j "$(nproc)"

pg_started=0
cleanup() {
  if [ "$pg_started" = 1 ]; then "$root/scripts/start-postgres.sh" stop || true; fi
}
trap cleanup EXIT

if [ -x scripts/start-postgres.sh ]; then
  if pg_env=$(scripts/start-postgres.sh start); then
    eval "$pg_env"
    pg_started=1
    echo "PostgreSQL for tests: ${ZR_TEST_PG}"
  elif [ "${CI:-}" = "true" ]; then
    echo "PostgreSQL could not be started; CI does not skip its tests" >&2
    exit 1
  else
    echo "PostgreSQL could not be started; its tests will be skipped" >&2
  fi
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

# The programs that start threads again, built with ThreadSanitizer in a folder of their own
# (scripts/tsan.sh, which starts its own server): this one is stopped first.
cleanup
pg_started=0
scripts/tsan.sh
