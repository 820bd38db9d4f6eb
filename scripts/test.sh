#!/usr/bin/env bash
# Builds Vistrel and runs the whole test suite headless: once normally and
# once under AddressSanitizer + UndefinedBehaviorSanitizer; then builds it
# in a Debian 13 root folder (scripts/debian-root.sh, cached per machine). Starts its own
# X server, window manager, tray host and CUPS, a headless sway session
# (as an unprivileged user, with XWayland and the desktop portal), and
# stops them afterwards. From the root: GNOME 48, Plasma 6.3 and sway 1.10.
#
#   scripts/test.sh            the whole suite
#   scripts/test.sh -R REGEX   only the tests ctest's -R matches, in build/
#                              alone, with the same services started for them
set -euo pipefail
cd "$(dirname "$0")/.."
only=""
if [ $# -gt 0 ]; then
  [ "$1" = -R ] && [ $# -eq 2 ] || { echo "usage: scripts/test.sh [-R REGEX]" >&2; exit 2; }
  only=$2
fi
scripts/deps.sh test

# The code's layout is clang-format's: a file it would change fails the run.
mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests bench tools -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "clang-format would change the files above: run clang-format -i on them" >&2
  exit 1
fi

jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build build -j "$jobs"
if [ -z "$only" ]; then
  cmake --preset asan >/dev/null
  cmake --build build-asan -j "$jobs"
fi

source scripts/test-services.sh
trap stop_services EXIT
trap "exit 130" INT TERM
start_services
start_wayland
start_kwin

export XDG_RUNTIME_DIR=$(mktemp -d /tmp/vistrel-runtime.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
# Qt's own allocations are not ours to police for leaks; the rest of ASan is on.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ -n "$only" ]; then
  dbus-run-session -- ctest --test-dir build --output-on-failure -R "$only"
  exit
fi

status=0
echo "== tests =="
dbus-run-session -- ctest --test-dir build --output-on-failure || status=1
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer =="
dbus-run-session -- ctest --test-dir build-asan --output-on-failure || status=1
echo "== the Debian package =="
scripts/package.sh || status=1
echo "== fuzz targets, ten seconds each =="
scripts/fuzz.sh --seconds 10 || status=1
# Debian 13 (gcc 14, Qt 6.8; GNOME 48, Plasma 6.3, sway 1.10) from a root
# folder made once per machine: scripts/root-tests.sh.
source scripts/root-tests.sh
run_root_tests trixie || status=1
rm -rf "$XDG_RUNTIME_DIR"
exit $status
