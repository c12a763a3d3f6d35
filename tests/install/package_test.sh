#!/usr/bin/env bash
# Makes the Debian package of the build with cpack, in a temporary folder, and checks what apt and
# dpkg read from it (the package is not installed):
#   package_test.sh <build dir> <version>
# - the shlibs file lets a dependant take this version or any later one of the same major version;
# - no maintainer script or conffile, and dpkg's ldconfig trigger, so `apt-get remove` leaves
#   nothing behind (a package with a postrm stays in state rc until purged);
# - Installed-Size counts what the package holds, each symbolic link once as a link;
# - the library is stripped;
# - the pkg-config file names /usr, so pkg-config leaves out -I/usr/include and -L/usr/lib.
set -euo pipefail
build=$1 version=$2
major=${version%%.*}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/install/checks.sh
source "$here/checks.sh"

# Not compressed: the checks read the same package, made sooner.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
debs=("$work"/out/zorvanex_*.deb)
deb=${debs[0]}
dpkg-deb --control "$deb" "$work/control"
dpkg-deb --extract "$deb" "$work/tree"

check "shlibs: libzrrepos $major zorvanex (>= $version), not $(cat "$work/control/shlibs")" \
  test "$(cat "$work/control/shlibs")" = "libzrrepos $major zorvanex (>= $version)"
scripts=""
for name in preinst postinst prerm postrm conffiles; do
  if [ -e "$work/control/$name" ]; then scripts+=" $name"; fi
done
check "no maintainer script or conffile:$scripts" test -z "$scripts"
check "the ldconfig trigger" grep -qx "activate-noawait ldconfig" "$work/control/triggers"

# As dpkg-gencontrol counts: a file or link by its own size in KiB rounded up, a folder as 1 KiB.
expected=$(find "$work/tree" -printf '%y %s\n' |
  awk '{ kib += ($1 == "f" || $1 == "l") ? int(($2 + 1023) / 1024) : 1 } END { print kib }')
declared=$(sed -n 's/^Installed-Size: //p' "$work/control/control")
check "Installed-Size $declared is what the package holds, $expected KiB" test "$declared" = "$expected"

libs=("$work"/tree/usr/lib*/libzrrepos.so.*.*.*)
check "the library is stripped" test -z "$(readelf -S "${libs[0]}" | grep -E '\.symtab|\.debug_')"

check "the pkg-config file names /usr" grep -qx "prefix=/usr" "$work"/tree/usr/lib*/pkgconfig/zorvanex.pc
pcdir=$(dirname "$work"/tree/usr/lib*/pkgconfig/zorvanex.pc)
pc=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs zorvanex | xargs)
check "pkg-config --cflags --libs under /usr gives -lzrrepos alone, not $pc" test "$pc" = "-lzrrepos"

checks_done "Debian package"
