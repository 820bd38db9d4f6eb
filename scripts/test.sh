#!/usr/bin/env bash
# Builds Vistrel and runs the whole test suite headless: once normally and
# once under AddressSanitizer + UndefinedBehaviorSanitizer; then builds it
# in a Debian 13 root folder (scripts/debian-root.sh, cached per machine). Starts its own
# X server, window manager, tray host and CUPS, a headless sway session
# (as an unprivileged user, with XWayland and the desktop portal), and
# stops them afterwards. From the root: GNOME 48, Plasma 6.3 and sway 1.10.
set -euo pipefail
cd "$(dirname "$0")/.."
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
cmake --preset asan >/dev/null
cmake --build build-asan -j "$jobs"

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

status=0
echo "== tests =="
dbus-run-session -- ctest --test-dir build --output-on-failure || status=1
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer =="
dbus-run-session -- ctest --test-dir build-asan --output-on-failure || status=1
echo "== the Debian package =="
scripts/package.sh || status=1
echo "== fuzz targets, ten seconds each =="
scripts/fuzz.sh --seconds 10 || status=1
# Debian 13's compiler and Qt (gcc 14, Qt 6.8): the program builds there
# with every warning an error. The root folder is made once per machine.
echo "== built on Debian 13 =="
if root=$(scripts/debian-root.sh trixie); then
  if scripts/root-build.sh "$root"; then
    # GNOME 48 from that root, headless: keys bound through the desktop's
    # own dialog, captures after its screenshot question, a Deny said.
    echo "== GNOME 48 =="
    source scripts/root-services.sh
    mkdir -p "$SVC_DIR/gnome-out"; chown "$WL_USER:" "$SVC_DIR/gnome-out"
    cp tests/test_gnome.py tests/test_plasma.py tests/root_desktop.py "$SVC_DIR/"
    chmod 644 "$SVC_DIR"/test_gnome.py "$SVC_DIR"/test_plasma.py "$SVC_DIR"/root_desktop.py
    if start_root "$root" && start_gnome; then
      in_root python3 "$SVC_DIR/test_gnome.py" "$SVC_DIR/gnome-out" || status=1
      # Plasma 6.3 from the same root: keys bound through its portal and
      # pressed through KWin's fake input.
      echo "== Plasma 6.3 =="
      if start_plasma build/tests/kwinkeys; then
        in_plasma python3 "$SVC_DIR/test_plasma.py" "$SVC_DIR/kwinkeys" || status=1
      else
        status=1
      fi
      # sway 1.10 from the same root: the sway tests of captures, crop,
      # clipboard and keys again, against it, with this machine's build and
      # tools (the sockets are files both see). The keys' commands, which
      # sway runs inside the root, name a copy of the program made in the
      # folder both see (TMPDIR); it hands them to the running Vistrel.
      echo "== sway 1.10 =="
      if VISTREL_SWAY_ROOT=$root start_wayland two wayland-r; then
        scripts/in-wayland.sh swaymsg -p -t get_version | head -n1
        dbus-run-session -- /usr/bin/python3 tests/test_wayland.py build/src/vistrel build/tests/wlpointer screencopy ||
          status=1
        TMPDIR=$SVC_DIR dbus-run-session -- /usr/bin/python3 tests/test_wayland_keys.py build/src/vistrel \
          build/tests/wlpointer sway || status=1
      else
        status=1
      fi
    else
      status=1
    fi
  else
    status=1
  fi
else
  echo "no Debian 13 root folder could be made" >&2
  status=1
fi
rm -rf "$XDG_RUNTIME_DIR"
exit $status
