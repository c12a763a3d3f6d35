#!/usr/bin/env bash
# Builds the host of tests/install/host as a project that takes the library in from its sources
# through add_subdirectory (tests/install/subproject) and runs it with no configuration:
#   subproject_test.sh <source dir> <C++ compiler> <generator>
# Configuring fails when the library adds a program of its own (test, benchmark, example) to the
# host's build; the host's new repository must hold every table set of the sources and its tables.
set -euo pipefail
src=$1 cxx=$2 generator=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A plain build (no optimisation, no debug information) of the library's folders in batches: the
# quickest that builds all of it, four compiles at once (its ctest entry takes four processors).
if ! cmake -S "$here/subproject" -B "$work/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DZORVANEX_SOURCE_DIR="$src" -DZR_UNITY_BUILD=ON >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  exit 1
fi
cmake --build "$work/build" -j 4 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

sets=("$src"/etc/reposcreate/*.xml)
names=$(grep -ho '<tableset name="[A-Za-z0-9_]*"' "${sets[@]}" | sed 's/.*name="\(.*\)"/\1/' | sort -u)
keys=$(grep -ho '<tabledef name="[A-Za-z0-9_]*"' "${sets[@]}" | sed 's/.*name="\(.*\)"/\1/' | sort -u)
unset ZREXEC_HOME ZR_CONFIG_FILE
mkdir "$work/run"
# shellcheck disable=SC2086
(cd "$work/run" && "$work/build/zr_install_host" "$work/run/new.db" --sets $names --tables $keys)
echo "host built with the library as its subproject: every check passed"
