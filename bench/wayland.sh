#!/usr/bin/env bash
# Print Screen and Shift+Print Screen on a headless sway desktop with one
# 1920x1080 output, as a sway user binds them (a key running a command):
# `vistrel --capture screen` to the PNG pasted by another client, beside
# `grim - | wl-copy` (the usual binding; grim writes PNG), also through the
# desktop portal; `vistrel --capture region` to the crop overlay on the
# screen. Vistrel runs in the tray meanwhile, as users keep it. Last, the
# Print Screen key on an X server showing the same picture, the time a bound
# command is held to; then Print on GNOME 48 (bench/gnome_latency.py) from
# the Debian 13 root. Run as root: the sessions run as the test desktop's
# unprivileged user.
# Usage: bench/wayland.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(realpath "$1"); rounds=${2:-9}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/test-services.sh"
source "$here/bench/x_server.sh"
trap '[ -n "$xvfb_pid" ] && stop_x; stop_services' EXIT
start_wayland one
in=("$here/scripts/in-wayland.sh")
home=$(mktemp -d /tmp/vistrel-bench-home.XXXXXX); chown "$VISTREL_TEST_WAYLAND_USER:" "$home"
export VISTREL_TEST_HOME=$home
# No keys message at start (it would sit on the desktop captured).
mkdir -p "$home/.config/Vistrel"
printf '[Settings]\nShowKeysMessage=False\n' >"$home/.config/Vistrel/Vistrel.conf"
chown -R "$VISTREL_TEST_WAYLAND_USER:" "$home"

for backend in screencopy portal; do
  VISTREL_SCREEN_BACKEND=$backend "${in[@]}" "$build/src/vistrel" >"$home/vistrel-$backend.log" 2>&1 &
  vistrel=$!
  sleep 2
  # Out of the way, as in a tray: sway would tile the main window over the
  # whole output, and the picture measured is then another than on X11.
  "${in[@]}" swaymsg '[app_id="org.vistrel.Vistrel"] move container to workspace 9' >/dev/null
  printf 'vistrel --capture screen (%s): ' "$backend"
  "${in[@]}" "$build/bench/wl_latency" paste "$rounds" "$build/src/vistrel" --capture screen
  if [ "$backend" = screencopy ]; then
    printf 'vistrel --capture region: '
    "${in[@]}" env WLPOINTER="$build/tests/wlpointer" "$build/bench/wl_latency" overlay "$rounds" \
      "$build/src/vistrel" --capture region
  fi
  "${in[@]}" "$build/src/vistrel" --quit || true
  wait "$vistrel" || true
done
printf 'grim - | wl-copy: '
"${in[@]}" "$build/bench/wl_latency" paste "$rounds" sh -c 'grim - | wl-copy'
# The other way to read the screen: grim's raw pixels on a pipe, from its
# start to the last byte read (beside "offered at" above, which holds the
# command's start, the capture spoken in the program and the offer).
printf 'grim -t ppm - | reader: '
"${in[@]}" bash -c 'for _ in $(seq '"$rounds"'); do t0=$(date +%s%N); grim -t ppm - | wc -c >/dev/null
  echo $(( ($(date +%s%N) - t0) / 1000 )); done' |
  sort -n | awk '{a[NR]=$1} END {printf "the pixels read, median %.1f ms over %d\n", a[int((NR+1)/2)]/1000, NR}'
start_x 1920x1080x24
display -window root "$SVC_DIR/bg1.png" 2>/dev/null || true # sets the root and ends
printf 'X11, the same picture: '
"$build/bench/paste_latency" "$build/src/vistrel" "$rounds" 2>/dev/null
stop_x
rm -rf "$home"
# GNOME 48 from the Debian 13 root (made, and Vistrel built there, as the
# test command does): Print with no window of Vistrel's in focus.
if root=$("$here/scripts/debian-root.sh" trixie) && "$here/scripts/root-build.sh" "$root" >/dev/null 2>&1; then
  source "$here/scripts/root-services.sh"
  if start_root "$root" && start_gnome; then
    cp "$here/tests/test_gnome.py" "$here/tests/root_desktop.py" "$here/bench/gnome_latency.py" "$SVC_DIR/"
    chmod 644 "$SVC_DIR/test_gnome.py" "$SVC_DIR/root_desktop.py" "$SVC_DIR/gnome_latency.py"
    mkdir -p "$SVC_DIR/gnome-bench"; chown "$WL_USER:" "$SVC_DIR/gnome-bench"
    printf 'GNOME 48, '
    in_root python3 "$SVC_DIR/gnome_latency.py" "$SVC_DIR/gnome-bench" "$rounds" | tail -n1
  fi
else
  echo "GNOME 48: no Debian 13 root folder, or Vistrel did not build there"
fi
