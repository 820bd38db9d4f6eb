#!/usr/bin/env bash
# Print Screen on sway 1.12 from the testing suite's root folder
# (scripts/debian-root.sh forky), headless, one 1920x1080 output, as a sway
# user binds it (a key running a command): `vistrel --capture screen` to the
# PNG pasted by another client, through the standard protocols
# (ext-image-copy-capture, ext-data-control: Vistrel's choice there) and
# through the wlroots ones (screen copy, data control: forced), in one run
# beside `grim - | wl-copy`, the usual binding: the root's grim 1.5 and
# wl-clipboard 2.3 (which take the standard protocols there too) and this
# machine's grim 1.4 and wl-clipboard 2.1 (the wlroots ones). Vistrel runs
# in the tray meanwhile, as users keep it. Run as root: the session runs as
# the test desktop's unprivileged user; the roots are used one run at a
# time (the lock the root tests take).
# Usage: bench/wayland_ext.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(realpath "$1"); rounds=${2:-9}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cache=${VISTREL_ROOT_CACHE:-/var/cache/vistrel}
mkdir -p "$cache"
exec {root_lock}>"$cache/.lock"
flock -n "$root_lock" || { echo "waiting for another run's use of the Debian roots" >&2; flock "$root_lock"; }
root=$(scripts/debian-root.sh forky)
source scripts/test-services.sh
source scripts/root-services.sh
trap stop_services EXIT
SVC_DIR=$(mktemp -d /tmp/vistrel-bench.XXXXXX); chmod 755 "$SVC_DIR"
start_root "$root"
VISTREL_SWAY_ROOT=$root start_wayland one wayland-forky
in=("$here/scripts/in-wayland.sh")
printf 'sway %s\n' "$("${in[@]}" swaymsg -t get_version -r | sed -n 's/.*"human_readable": *"\([^"]*\)".*/\1/p')"
home=$(mktemp -d /tmp/vistrel-bench-home.XXXXXX)
export VISTREL_TEST_HOME=$home
# No keys message at start (it would sit on the desktop captured).
mkdir -p "$home/.config/Vistrel"
printf '[Settings]\nShowKeysMessage=False\n' >"$home/.config/Vistrel/Vistrel.conf"
chown -R "$VISTREL_TEST_WAYLAND_USER:" "$home"

for backend in ext screencopy; do
  VISTREL_SCREEN_BACKEND=$backend "${in[@]}" "$build/src/vistrel" >"$home/vistrel-$backend.log" 2>&1 &
  vistrel=$!
  for _ in $(seq 100); do
    "${in[@]}" swaymsg -t get_tree | grep -q org.vistrel.Vistrel && break; sleep 0.1
  done
  # Out of the way, as in a tray: sway would tile the main window over the
  # whole output.
  "${in[@]}" swaymsg '[app_id="org.vistrel.Vistrel"] move container to workspace 9' >/dev/null
  printf 'vistrel --capture screen (%s): ' "$([ $backend = ext ] && echo "ext-image-copy-capture, ext-data-control" ||
    echo "wlroots screen copy, data control")"
  VISTREL_SCREEN_BACKEND=$backend "${in[@]}" "$build/bench/wl_latency" paste "$rounds" "$build/src/vistrel" \
    --capture screen
  "${in[@]}" "$build/src/vistrel" --quit || true
  wait "$vistrel" || true
done
# The root's programs run here through the root's own loader and libraries.
loader=$(ls "$root"/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2 "$root"/lib64/ld-linux-x86-64.so.2 2>/dev/null | head -n1)
libs=$root/usr/lib/x86_64-linux-gnu
printf 'grim - | wl-copy (%s, %s): ' "$(chroot "$root" dpkg-query -W -f 'grim ${Version}' grim)" \
  "$(chroot "$root" dpkg-query -W -f 'wl-clipboard ${Version}' wl-clipboard)"
"${in[@]}" "$build/bench/wl_latency" paste "$rounds" sh -c \
  "'$loader' --library-path '$libs' '$root/usr/bin/grim' - | '$loader' --library-path '$libs' '$root/usr/bin/wl-copy'"
printf 'grim - | wl-copy (%s, %s): ' "$(dpkg-query -W -f 'grim ${Version}' grim)" \
  "$(dpkg-query -W -f 'wl-clipboard ${Version}' wl-clipboard)"
"${in[@]}" "$build/bench/wl_latency" paste "$rounds" sh -c 'grim - | wl-copy'
rm -rf "$home"
