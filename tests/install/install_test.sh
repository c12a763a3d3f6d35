#!/usr/bin/env bash
# Installs the build into an empty temporary prefix, checks what landed there, builds the host of
# tests/install/host out of the tree as a third party would and runs it with no configuration:
#   install_test.sh cmake|pkg-config <build dir> <libdir> <version> <C++ compiler> <generator>
#                   [compile and link flags the library was built with, e.g. -fsanitize=...]
# cmake:      the host is a CMake project finding the package through CMAKE_PREFIX_PATH alone.
# pkg-config: the prefix is first moved elsewhere, then the host is compiled as the README says,
#             `pkg-config --cflags --libs zorvanex` with the library folder as its run path (and,
#             below C++20, must fail with exactly one error, the headers' message), and runs from
#             the moved prefix with no LD_LIBRARY_PATH.
set -euo pipefail
mode=$1 build=$2 libdir=$3 version=$4 cxx=$5 generator=$6
flags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
major=${version%%.*}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# shellcheck source=tests/install/checks.sh
source "$here/checks.sh"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The library with its SONAME links, the headers, the table sets and the files hosts build with.
lib=$prefix/$libdir
check "lib/libzrrepos.so.$version is a file" test -f "$lib/libzrrepos.so.$version" -a ! -L "$lib/libzrrepos.so.$version"
check "libzrrepos.so.$major links to .so.$version" \
  test "$(readlink "$lib/libzrrepos.so.$major")" = "libzrrepos.so.$version"
check "libzrrepos.so links to .so.$major" test "$(readlink "$lib/libzrrepos.so")" = "libzrrepos.so.$major"
check "SONAME libzrrepos.so.$major" \
  grep -q "Library soname: \[libzrrepos.so.$major\]" <(readelf -d "$lib/libzrrepos.so.$version")
check "include/zorvanex/zorvanex.h" test -f "$prefix/include/zorvanex/zorvanex.h"
check "include/zorvanex/zr_version_numbers.h" test -f "$prefix/include/zorvanex/zr_version_numbers.h"
check "$libdir/cmake/zorvanex" test -f "$lib/cmake/zorvanex/zorvanexConfig.cmake" \
  -a -f "$lib/cmake/zorvanex/zorvanexConfigVersion.cmake"
check "$libdir/pkgconfig/zorvanex.pc" test -f "$lib/pkgconfig/zorvanex.pc"
sets=("$prefix"/share/zorvanex/reposcreate/*.xml)
check "share/zorvanex/reposcreate holds the table sets" test -f "${sets[0]}"
# Nothing but those: no test, benchmark, example or build-tree file.
unexpected=$(cd "$prefix" && find . ! -type d | grep -Ev \
  "^\./($libdir/libzrrepos\.so(\.[0-9]+)*|include/zorvanex/[a-z_]+\.h|share/zorvanex/reposcreate/[a-z_]+\.xml|$libdir/cmake/zorvanex/zorvanex[A-Za-z-]*\.cmake|$libdir/pkgconfig/zorvanex\.pc)$" || true)
check "nothing else installed: ${unexpected//$'\n'/ }" test -z "$unexpected"

# What the host checks: every table set of the installation and every table it defines.
names=$(grep -ho '<tableset name="[A-Za-z0-9_]*"' "${sets[@]}" | sed 's/.*name="\(.*\)"/\1/' | sort -u)
keys=$(grep -ho '<tabledef name="[A-Za-z0-9_]*"' "${sets[@]}" | sed 's/.*name="\(.*\)"/\1/' | sort -u)
check "the table sets define tables" test -n "$keys"

unset ZREXEC_HOME ZR_CONFIG_FILE LD_LIBRARY_PATH
case $mode in
  cmake)
    cmake -S "$here/host" -B "$work/host" -G "$generator" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log"
    cmake --build "$work/host" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
    host=$work/host/zr_install_host
    run_env=()
    ;;
  pkg-config)
    mv "$prefix" "$work/moved"
    prefix=$work/moved
    export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
    check "pkg-config knows version $version" test "$(pkg-config --modversion zorvanex)" = "$version"
    read -r -a pc <<<"$(pkg-config --cflags --libs zorvanex)"
    read -r -a extra <<<"$flags"
    host=$work/zr_install_host
    "$cxx" -std=c++20 "${extra[@]}" "$here/host/install_host.cpp" "${pc[@]}" \
      "-Wl,-rpath,$(pkg-config --variable=libdir zorvanex)" -o "$host"
    # Below C++20 the compile stops with the headers' one message and nothing else.
    if "$cxx" -std=c++17 -fsyntax-only "$here/host/install_host.cpp" "${pc[@]}" 2>"$work/cxx17.log"; then
      check "a C++17 compile is refused" false
    else
      check "a C++17 compile gives one error: $(cat "$work/cxx17.log")" \
        test "$(grep -c "error:" "$work/cxx17.log")" = 1
      check "a C++17 compile's error is the headers' message" \
        grep -q "error:.*zorvanex needs C++20" "$work/cxx17.log"
    fi
    run_env=()
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

# Run from a folder without etc/reposcreate, so only the library's own place can find the sets.
mkdir "$work/run"
# shellcheck disable=SC2086
(cd "$work/run" && "${run_env[@]}" "$host" "$work/run/new.db" --sets $names --tables $keys) ||
  check "the host created a complete repository" false
checks_done "installed tree and $mode host"
