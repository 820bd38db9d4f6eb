#!/usr/bin/env bash
# The desktops of a newer Debian, from its root folder (debian-root.sh):
# Vistrel built there with that suite's compiler and Qt (every warning an
# error) and its package installed there, then GNOME, Plasma and sway from
# the same root, headless, as the test user (from the testing suite on,
# labwc too, and the standard capture and data control protocols).
#
# Sourced by scripts/test.sh, which runs it for trixie (Debian 13) after
# the rest: run_root_tests SUITE, with its services up and build/ built.
# Run alone for another suite (the testing suite, forky), it builds what
# the tests use from this machine (build/), starts the services itself and
# exits with the tests' status:
#   scripts/root-tests.sh forky
run_root_tests() {
  local suite=$1 status=0 root version
  echo "== built on Debian $suite =="
  # One run at a time uses a suite's root: each builds and installs into it
  # and mounts and unmounts inside it. The lock is held until this shell
  # exits, after stop_root.
  local cache=${VISTREL_ROOT_CACHE:-/var/cache/vistrel}
  mkdir -p "$cache"
  exec {root_lock}>"$cache/.lock-$suite"
  flock -n "$root_lock" || { echo "waiting for another test run's use of the Debian $suite root" >&2; flock "$root_lock"; }
  if ! root=$(scripts/debian-root.sh "$suite"); then
    echo "no Debian $suite root folder could be made" >&2
    return 1
  fi
  scripts/root-build.sh "$root" || return 1
  source scripts/root-services.sh
  mkdir -p "$SVC_DIR/gnome-out"; chown "$WL_USER:" "$SVC_DIR/gnome-out"
  cp tests/test_gnome.py tests/test_plasma.py tests/root_desktop.py "$SVC_DIR/"
  chmod 644 "$SVC_DIR"/test_gnome.py "$SVC_DIR"/test_plasma.py "$SVC_DIR"/root_desktop.py
  start_root "$root" || return 1
  # GNOME: keys bound through the desktop's own dialog, captures after its
  # screenshot question, pasted with no window of Vistrel's in focus, a
  # Deny said.
  version=$(chroot "$root" dpkg-query -W -f '${Version}' gnome-shell 2>/dev/null || true)
  echo "== GNOME ${version%%-*} =="
  if start_gnome; then
    in_root python3 "$SVC_DIR/test_gnome.py" "$SVC_DIR/gnome-out" || status=1
  else
    status=1
  fi
  # Plasma: keys bound through its portal and pressed through KWin's fake
  # input.
  version=$(chroot "$root" dpkg-query -W -f '${Version}' kwin-wayland 2>/dev/null || true)
  version=${version#*:}
  echo "== Plasma (KWin ${version%%-*}) =="
  if start_plasma build/tests/kwinkeys; then
    in_plasma python3 "$SVC_DIR/test_plasma.py" "$SVC_DIR/kwinkeys" || status=1
    # KWin 6.5 and later offer only the standard data control: the
    # clipboard without focus goes through it (testing suite: KWin 6.7).
    if [ "$suite" != trixie ]; then
      echo "== Plasma: the clipboard through ext-data-control =="
      VISTREL_TEST_WAYLAND_USER=$WL_USER /usr/bin/python3 tests/test_kwin_clipboard.py build/tests/wlclient "$root" \
        "$SVC_DIR/plasma" || status=1
    fi
  else
    status=1
  fi
  # sway: the sway tests of captures, crop, clipboard and keys again,
  # against it, with this machine's build and tools (the sockets are files
  # both see). The keys' commands, which sway runs inside the root, name a
  # copy of the program made in the folder both see (TMPDIR); it hands them
  # to the running Vistrel.
  echo "== sway from the root =="
  if VISTREL_SWAY_ROOT=$root start_wayland two "wayland-$suite"; then
    scripts/in-wayland.sh swaymsg -p -t get_version | head -n1
    # sway 1.11 and later (the testing suite's) offer the standard capture
    # and data control, which Vistrel takes there; the wlroots ones, forced,
    # must still work.
    if [ "$suite" != trixie ]; then
      dbus-run-session -- /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/test_wayland.py \
        --vistrel build/src/vistrel --wlpointer build/tests/wlpointer --backend ext ||
        status=1
    fi
    dbus-run-session -- /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/test_wayland.py \
        --vistrel build/src/vistrel --wlpointer build/tests/wlpointer --backend screencopy ||
      status=1
    TMPDIR=$SVC_DIR dbus-run-session -- /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/test_wayland_keys.py \
      --vistrel build/src/vistrel --wlpointer build/tests/wlpointer --sway-only || status=1
  else
    status=1
  fi
  # labwc (the testing suite's, on wlroots 0.20): a wlroots desktop without
  # sway's command channel.
  if [ "$suite" != trixie ]; then
    version=$(chroot "$root" dpkg-query -W -f '${Version}' labwc 2>/dev/null || true)
    echo "== labwc ${version%%-*} =="
    if start_labwc; then
      VISTREL_TEST_WAYLAND_USER=$WL_USER /usr/bin/python3 tests/test_labwc.py build/src/vistrel build/tests/wlclient \
        "$root" || status=1
    else
      status=1
    fi
  fi
  return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  suite=${1:?usage: scripts/root-tests.sh SUITE (e.g. forky)}
  scripts/deps.sh test
  cmake --preset dev >/dev/null
  cmake --build build -j "$(nproc)"
  source scripts/test-services.sh
  trap stop_services EXIT
  trap "exit 130" INT TERM
  start_services
  export XDG_RUNTIME_DIR=$(mktemp -d /tmp/vistrel-runtime.XXXXXX)
  chmod 700 "$XDG_RUNTIME_DIR"
  status=0
  run_root_tests "$suite" || status=1
  rm -rf "$XDG_RUNTIME_DIR"
  exit $status
fi
