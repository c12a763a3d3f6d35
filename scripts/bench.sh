#!/usr/bin/env bash
# The one benchmark command: builds the Release benchmarks in their own build folder, starts a
# private PostgreSQL server for them, runs every benchmark program (or those named), stops the
# server and prints one table of every ratio the programs compared (library time / raw time, or a
# size beside another) with its target and whether it was met, also written to a file.
#
#   scripts/bench.sh [--small] [--out FILE] [--no-build] [PROGRAM ...]
#
#   --small      runs every program at a twentieth of its sizes (ZR_BENCH_SCALE=0.05), a quick look
#   --out FILE   where the table goes (default: <build folder>/bench-ratios.txt)
#   --no-build   runs what the build folder holds
#   PROGRAM      a program's name without zr_bench_ (rda_sqlite, services, ...); default: every one
#
# The build folder is ZR_BENCH_BUILD_DIR, else build-bench/. Each program's own output goes to
# <build folder>/bench-logs/<program>.log. The exit code is 0 when every program ran, whatever the
# ratios; a program that failed is named in the table.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

small=0
out=
build_it=1
programs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --small) small=1 ;;
    --out)
      shift
      out=${1:?--out needs a file}
      ;;
    --no-build) build_it=0 ;;
    -h | --help)
      sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "bench.sh: unknown option $1" >&2
      exit 2
      ;;
    *) programs+=("zr_bench_${1#zr_bench_}") ;;
  esac
  shift
done

build=${ZR_BENCH_BUILD_DIR:-$root/build-bench}
out=${out:-$build/bench-ratios.txt}

if [ "$build_it" = 1 ]; then
  # shellcheck source=scripts/install-deps.sh
  source scripts/install-deps.sh
  zr_install_deps
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_BENCH=ON \
    -DZR_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
  if [ ${#programs[@]} -gt 0 ]; then
    cmake --build "$build" -j "$(nproc)" --target "${programs[@]}"
  else
    cmake --build "$build" -j "$(nproc)"
  fi
fi

if [ ${#programs[@]} -eq 0 ]; then
  for program in "$build"/bench/zr_bench_*; do
    [ -x "$program" ] && programs+=("$(basename "$program")")
  done
fi
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark programs in $build/bench" >&2
  exit 1
fi

pg_started=0
cleanup() {
  if [ "$pg_started" = 1 ]; then ZR_BUILD_DIR=$build "$root/scripts/start-postgres.sh" stop || true; fi
}
trap cleanup EXIT
if pg_env=$(ZR_BUILD_DIR=$build scripts/start-postgres.sh start); then
  eval "$pg_env"
  pg_started=1
else
  echo "bench.sh: PostgreSQL could not be started; its benchmarks will be skipped" >&2
fi

[ "$small" = 1 ] && export ZR_BENCH_SCALE=0.05
logs=$build/bench-logs
mkdir -p "$logs"
ratios=$(mktemp)
trap 'rm -f "$ratios"; cleanup' EXIT
export ZR_BENCH_RATIOS=$ratios
failed=0
for program in "${programs[@]}"; do
  echo "bench.sh: $program" >&2
  if ! "$build/bench/$program" >"$logs/$program.log" 2>&1; then
    failed=1
    printf '%s\t%s\t-\t0\n' "$program" "the program failed (see $logs/$program.log)" >>"$ratios"
  fi
done

{
  echo "Benchmarks of $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "this tree")," \
    "$(date -u '+%Y-%m-%d %H:%M UTC'), ZR_BENCH_SCALE=${ZR_BENCH_SCALE:-1}"
  awk -F '\t' '
    BEGIN { printf "%-24s %-78s %9s %9s  %s\n", "program", "ratio", "measured", "target", "" }
    {
      verdict = ""
      measured = $3 == "-" ? "-" : sprintf("%.2fx", $3)
      target = $4 + 0 > 0 ? sprintf("%.2fx", $4) : ""
      if ($4 + 0 > 0) {
        if ($3 == "-") { verdict = "not measured"; missed++ }
        else if ($3 + 0 <= $4 + 0) { verdict = "met"; met++ }
        else { verdict = "MISSED"; missed++ }
      }
      printf "%-24s %-78s %9s %9s  %s\n", substr($1, 10), $2, measured, target, verdict
    }
    END { printf "\n%d targets met, %d missed\n", met, missed }
  ' "$ratios"
} | tee "$out"
echo "bench.sh: table written to $out; each program's output in $logs" >&2
exit "$failed"
