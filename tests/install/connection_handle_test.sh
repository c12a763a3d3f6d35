#!/usr/bin/env bash
# Installs the build into an empty temporary prefix, builds handle/connection_handle_host.cpp
# against it through pkg-config as a third party would, and runs it on the PostgreSQL server of
# ZR_TEST_PG: the connection handle a host takes and releases leaves no session behind.
#   connection_handle_test.sh <build dir> <libdir> <C++ compiler>
#                             [compile and link flags the library was built with]
# Without ZR_TEST_PG it is skipped (exit 77).
set -euo pipefail
build=$1 libdir=$2 cxx=$3
flags=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ZR_TEST_PG:-}" ]; then
  echo "ZR_TEST_PG is not set: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
export PKG_CONFIG_PATH=$work/prefix/$libdir/pkgconfig
read -r -a pc <<<"$(pkg-config --cflags --libs zorvanex)"
read -r -a extra <<<"$flags"
"$cxx" -std=c++20 "${extra[@]}" "$here/handle/connection_handle_host.cpp" "${pc[@]}" \
  -Wl,-rpath,"$work/prefix/$libdir" -o "$work/connection_handle_host"
unset ZREXEC_HOME ZR_CONFIG_FILE
mkdir "$work/run"
# An owner prefix under which nothing exists: the handle does not need the repository's tables.
(cd "$work/run" && "$work/connection_handle_host" "$ZR_TEST_PG" "ZRHANDLE$$_")
