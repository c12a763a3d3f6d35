#!/usr/bin/env bash
# Installs the Debian packages a script needs, when missing. Sourced by test.sh, demo.sh, bench.sh
# and fuzz.sh; zr_install_deps installs what ZR_PACKAGES lists, which is both lists below unless the
# script sets it otherwise (demo.sh takes the first list alone, fuzz.sh adds clang).
#
# Building the library (tests and benchmarks off) and running it on a file repository: CMake, Ninja,
# g++, pkg-config (the build finds the libraries through it) and the development files of
# libsqlite3, libpq, libxml2 and libuuid.
ZR_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsqlite3-dev libpq-dev libxml2-dev uuid-dev)
# What the tests and benchmarks add: lld (the faster linker the build picks when present),
# GoogleTest with GoogleMock, Google Benchmark, clang-format (the format check), the sqlite3 shell
# and PostgreSQL with psql (the create tests run DDL scripts through them, and the tests start a
# private server), dpkg-dev and file (cpack -G DEB reads the package's dependencies with them).
ZR_TEST_PACKAGES=(lld libgtest-dev libgmock-dev libbenchmark-dev clang-format sqlite3 postgresql
  dpkg-dev file)
ZR_PACKAGES=("${ZR_BUILD_PACKAGES[@]}" "${ZR_TEST_PACKAGES[@]}")

zr_install_deps() {
  local missing=() pkg
  for pkg in "${ZR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}
