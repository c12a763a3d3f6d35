#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, when missing
# (pkg-config also for the installed-host test, dpkg-dev for `cpack -G DEB`'s dependency lookup,
# lld the faster linker the build picks when present).
# Sourced by test.sh, demo.sh and bench.sh.
ZR_PACKAGES=(cmake ninja-build g++ lld pkg-config dpkg-dev clang-format libsqlite3-dev sqlite3
  libpq-dev postgresql libxml2-dev
  uuid-dev libgtest-dev libgmock-dev libbenchmark-dev)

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
