#!/usr/bin/env bash
# The one benchmark command: builds the Release benchmarks in their own build folder, starts a
# private PostgreSQL server for them, runs every benchmark program (or those named), stops the
# server and prints one table of every ratio the programs compared (library time / raw time, or a
# size beside another) with its target and whether it was met, also written to a file. A line
# whose target is a floor (a rate that must stay at least at it, "objects/s >= 20000") says so in
# its target column.
#
#   scripts/bench.sh [--small] [--repeat N] [--filter REGEX] [--out FILE] [--no-build] [PROGRAM ...]
#
#   --small         runs every program at a twentieth of its sizes (ZR_BENCH_SCALE=0.05)
#   --repeat N      runs each program N times (default 1); the table shows each line's median of
#                   the N measurements, judged on the median, and the N values in a last column
#   --filter REGEX  passed to every program as --benchmark_filter: only the benchmarks it matches
#                   run; a ratio whose two sides did not both run is listed as "not run" and is
#                   neither met nor missed (match both sides, e.g. 'engine:1' or 'Import')
#   --out FILE      where the table goes (default: <build folder>/bench-ratios.txt)
#   --no-build      runs what the build folder holds
#   PROGRAM         a program's name without zr_bench_ (rda_sqlite, services, ...); default: all
#
# The build folder is ZR_BENCH_BUILD_DIR, else build-bench/. Each program's own output goes to
# <build folder>/bench-logs/<program>.log (<program>.<run>.log with --repeat above 1). The exit code
# is 0 when every program ran, whatever the ratios; a program that failed is named in the table.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

small=0
out=
build_it=1
repeat=1
filter=
programs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --small) small=1 ;;
    --out)
      shift
      out=${1:?--out needs a file}
      ;;
    --no-build) build_it=0 ;;
    --repeat)
      shift
      repeat=${1:?--repeat needs a number}
      if ! [[ "$repeat" =~ ^[1-9][0-9]*$ ]]; then
        echo "bench.sh: --repeat takes a whole number from 1 up" >&2
        exit 2
      fi
      ;;
    --filter)
      shift
      filter=${1:?--filter needs a regular expression}
      ;;
    -h | --help)
      sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'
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
runs=$(mktemp -d)
trap 'rm -rf "$runs"; cleanup' EXIT
arguments=()
[ -n "$filter" ] && arguments=("--benchmark_filter=$filter")
failed=0
for ((run = 1; run <= repeat; run++)); do
  # Each run's lines in a file of their own, numbered so that the table reads them in order.
  ZR_BENCH_RATIOS=$runs/$(printf '%04d' "$run")
  export ZR_BENCH_RATIOS
  : >"$ZR_BENCH_RATIOS"
  for program in "${programs[@]}"; do
    log=$logs/$program.log
    what=$program
    if [ "$repeat" -gt 1 ]; then
      log=$logs/$program.$run.log
      what="$program (run $run of $repeat)"
    fi
    echo "bench.sh: $what" >&2
    if ! "$build/bench/$program" "${arguments[@]}" >"$log" 2>&1; then
      failed=1
      printf '%s\t%s\t-\t0\tmax\n' "$program" "the program failed (see $log)" >>"$ZR_BENCH_RATIOS"
    fi
  done
done

{
  echo "Benchmarks of $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "this tree")," \
    "$(date -u '+%Y-%m-%d %H:%M UTC'), ZR_BENCH_SCALE=${ZR_BENCH_SCALE:-1}," \
    "medians of $repeat run$([ "$repeat" -gt 1 ] && echo s)${filter:+, filter $filter}"
  # Lines: program, label, value ("-": not measured), target (0: none), "max" (a ratio within the
  # target) or "min" (a rate at least at it; older programs leave the column out: "max").
  awk -F '\t' -v repeat="$repeat" -v filtered="${filter:+1}" '
    function show(kind, value) {
      return kind == "min" ? sprintf("%.0f/s", value) : sprintf("%.2fx", value)
    }
    # A label may stand more than once in a program (the same words at two sizes): its nth
    # line of a run is paired with its nth line of every other run.
    FNR == 1 { split("", seen) }
    {
      key = $1 SUBSEP $2 SUBSEP (++seen[$1 SUBSEP $2])
      if (!(key in kinds)) {
        order[++lines] = key
        programs[key] = $1
        labels[key] = $2
        kinds[key] = $5 == "min" ? "min" : "max"
        targets[key] = $4 + 0
        count[key] = 0
        runs[key] = ""
      }
      runs[key] = runs[key] (runs[key] == "" ? "" : " ") ($3 == "-" ? "-" : show(kinds[key], $3))
      if ($3 != "-") values[key, ++count[key]] = $3 + 0
    }
    END {
      printf "%-24s %-78s %10s %12s  %-13s%s\n", "program", "ratio", "measured", "target", "",
             (repeat > 1 ? "runs" : "")
      for (i = 1; i <= lines; i++) {
        key = order[i]
        n = count[key]
        # Insertion sort of the measured values, then their median.
        for (a = 2; a <= n; a++) {
          v = values[key, a]
          for (b = a - 1; b >= 1 && values[key, b] > v; b--) values[key, b + 1] = values[key, b]
          values[key, b + 1] = v
        }
        if (n > 0) median = n % 2 ? values[key, (n + 1) / 2] : (values[key, n / 2] + values[key, n / 2 + 1]) / 2
        kind = kinds[key]
        target = targets[key]
        measured = n > 0 ? show(kind, median) : "-"
        shown = target > 0 ? (kind == "min" ? ">= " show(kind, target) : show(kind, target)) : ""
        verdict = ""
        if (target > 0) {
          if (n == 0 && filtered) { verdict = "not run" }
          else if (n == 0) { verdict = "not measured"; missed++ }
          else if (kind == "min" ? median >= target : median <= target) { verdict = "met"; met++ }
          else { verdict = "MISSED"; missed++ }
        }
        printf "%-24s %-78s %10s %12s  %-13s%s\n", substr(programs[key], 10), labels[key], measured,
               shown, verdict, (repeat > 1 ? runs[key] : "")
      }
      printf "\n%d targets met, %d missed\n", met, missed
    }
  ' "$runs"/*
} | tee "$out"
echo "bench.sh: table written to $out; each program's output in $logs" >&2
exit "$failed"
