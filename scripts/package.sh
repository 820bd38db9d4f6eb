#!/usr/bin/env bash
# Builds the Debian package from the tree (CPack, with dpkg-shlibdeps for the
# library dependencies) and checks it: its file list, the desktop entry and
# metainfo it installs, and lintian (no errors). Leaves build/vistrel_*.deb.
# Install it with: sudo apt-get install ./build/vistrel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake --preset dev >/dev/null
cmake --build build -j "$(nproc)"
rm -f build/vistrel_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/vistrel_*.deb)
echo "== $deb =="
dpkg-deb -f "$deb" Package Version Depends

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
status=0
for f in ./usr/bin/vistrel ./usr/lib/vistrel/vistrel-gui.so ./usr/share/applications/org.vistrel.Vistrel.desktop \
         ./usr/share/metainfo/org.vistrel.Vistrel.metainfo.xml ./usr/share/man/man1/vistrel.1.gz \
         ./usr/share/icons/hicolor/scalable/apps/vistrel.svg ./usr/share/icons/hicolor/48x48/apps/vistrel.png \
         ./usr/share/icons/hicolor/256x256/apps/vistrel.png ./usr/share/doc/vistrel/copyright; do
  grep -qxF "$f" <<<"$files" || { echo "missing from the package: $f" >&2; status=1; }
done

tree=$(mktemp -d /tmp/vistrel-deb.XXXXXX)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/org.vistrel.Vistrel.desktop" || status=1
appstreamcli validate --no-net "$tree/usr/share/metainfo/org.vistrel.Vistrel.metainfo.xml" || status=1
man -l "$tree/usr/share/man/man1/vistrel.1.gz" >/dev/null 2>&1 || { echo "manual page does not render" >&2; status=1; }
# lintian warns when run as root; its findings are what count.
if lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges'; then :; fi
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "lintian reports errors" >&2; status=1; }
exit $status
