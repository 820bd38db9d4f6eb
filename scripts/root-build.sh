#!/usr/bin/env bash
# Builds Vistrel in a newer Debian's root folder (scripts/debian-root.sh)
# with that suite's compiler and Qt, every warning an error, and installs it
# there under /usr/local (the desktop file where its desktops' portals look).
# Its Debian package is made there too and installed with apt, as a user of
# that Debian would (/usr/bin/vistrel; /usr/local/bin comes first on PATH).
# The sources are this tree's files as git lists them.
# Usage: scripts/root-build.sh ROOT
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:?usage: scripts/root-build.sh ROOT}
[ -f "$root/.vistrel-ready" ] || { echo "no root folder at $root" >&2; exit 1; }
src=$root/build-src
rm -rf "$src"
mkdir -p "$src"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$src"
mounted=0
mountpoint -q "$root/proc" || { mount -t proc proc "$root/proc"; mounted=1; }
trap '[ $mounted = 1 ] && umount "$root/proc"' EXIT
chroot "$root" sh -c 'cd /build-src &&
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_BUILD_TESTS=OFF -DVISTREL_BUILD_BENCH=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null &&
  cmake --build build -j "$(nproc)" && cmake --install build --prefix /usr/local >/dev/null &&
  cd build && rm -f vistrel_*.deb && cpack -G DEB >/dev/null &&
  apt-get install -y -q --reinstall --no-install-recommends ./vistrel_*.deb >/dev/null 2>&1 &&
  dpkg-query -W -f "installed the package \${Package} \${Version}\n" vistrel'
chroot "$root" sh -c 'echo "built with $(c++ --version | head -n1), Qt $(qtpaths6 --qt-version 2>/dev/null || echo 6)"'
