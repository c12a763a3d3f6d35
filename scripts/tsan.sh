#!/usr/bin/env bash
# The ThreadSanitizer run: builds the library and every test program that starts threads (a
# source of its own names std::thread, std::jthread or std::async; the build's target
# zr_threaded_tests lists them) with -fsanitize=thread in a build folder of its own (build-tsan/,
# or ZR_TSAN_BUILD_DIR), starts a private PostgreSQL server for that folder, runs the ctest
# entries of the suites those sources define (label threaded: the suites that start threads; the
# library starts none of its own, so a suite that starts none has nothing to race) and stops the
# server. A race, a lock-order inversion or any other ThreadSanitizer report ends its program
# (halt_on_error), so the run fails on it; the report is in the entry's output. Ends with one
# summary line. Run by scripts/test.sh after the other tests.
#
#   scripts/tsan.sh                 build, start the server, run
#   ZR_TSAN_JOBS=3 scripts/tsan.sh  at most 3 compiles and 3 entries at once (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# shellcheck source=scripts/install-deps.sh
source scripts/install-deps.sh
zr_install_deps

build=${ZR_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${ZR_TSAN_JOBS:-$(nproc)}
started=$(date +%s)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZR_TSAN=ON -DZR_SANITIZE=OFF \
  -DZR_BUILD_BENCH=OFF -DZR_UNITY_BUILD=ON -DZR_UNITY_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target zr_threaded_tests

mapfile -t programs < <(grep -v '^$' "$build/zr_threaded_tests.txt")
if [ ${#programs[@]} -eq 0 ]; then
  echo "tsan: no test program starts threads" >&2
  exit 1
fi

pg_started=0
cleanup() {
  if [ "$pg_started" = 1 ]; then ZR_BUILD_DIR="$build" "$root/scripts/start-postgres.sh" stop || true; fi
}
trap cleanup EXIT
if pg_env=$(ZR_BUILD_DIR="$build" scripts/start-postgres.sh start); then
  eval "$pg_env"
  pg_started=1
elif [ "${CI:-}" = "true" ]; then
  echo "tsan: PostgreSQL could not be started; CI does not skip its tests" >&2
  exit 1
else
  echo "tsan: PostgreSQL could not be started; its tests will be skipped" >&2
  unset ZR_TEST_PG
fi

# Races inside the engines' own libraries (not built with ThreadSanitizer) are suppressed in
# scripts/tsan.supp, each with its reason; none of the library's own code is.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
log="$build/tsan-ctest.log"
status=0
(cd "$build" && ctest --output-on-failure -L '^threaded$' -j "$jobs" --timeout 900) >"$log" 2>&1 ||
  status=$?
passed=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: .* Passed' "$log" || true)
failed=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: .*\*\*\*' "$log" || true)
reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
  grep -B2 -A40 '^WARNING: ThreadSanitizer' "$log" | head -n 400 || true
  sed -n '/tests passed/,$p' "$log"
  status=1
fi
echo "ThreadSanitizer: ${#programs[@]} programs, ${reports} reports, $((($(date +%s) - started) / 60)) min:" \
  "${passed} passed, ${failed} failed"
exit "$status"
