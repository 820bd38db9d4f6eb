#!/usr/bin/env bash
# A first `vistrel --capture screen` with no Vistrel running (what a
# desktop's bound key runs the first time, and every time where nothing
# stays resident), from its start to the picture pasteable (another client
# owns the clipboard) and to the whole PNG pasted, beside `scrot - | xclip`
# started cold and `flameshot full -c`; the same with the
# main window hidden at start; then a warm `vistrel --capture screen`
# handed to the running Vistrel: when it returned beside when its picture
# was pasteable. On an X server of its own (1920x1080, openbox, a desktop
# of text and a photo-like wallpaper), with a session bus of its own
# (flameshot wants one). scrot and flameshot are installed by
# scripts/bench.sh.
# Usage: bench/cold_start.sh BUILD_DIR [ROUNDS] [OTHER_VISTREL]
# OTHER_VISTREL, another vistrel binary (an earlier build), is measured
# beside this build's in the same run, for before and after figures.
set -euo pipefail
build=$(realpath "$1"); rounds=${2:-9}; other=${3:-}
work=$(mktemp -d)
source "$(dirname "$0")/x_server.sh"
bus_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && stop_x
  rm -rf "$work"
}
trap cleanup EXIT
start_x 1920x1080x24
openbox >/dev/null 2>&1 & wm_pid=$!
convert -seed 1 -size 1920x1080 'gradient:#1d3b5a-#e8c27a' -attenuate 0.05 +noise Gaussian -depth 8 "$work/bg.png"
display -window root "$work/bg.png" 2>/dev/null || true # sets the root and ends
read -r bus_address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 \
  --address="unix:path=$work/bus" | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS=$bus_address
latency=$build/bench/command_latency

# A store as a user has it after the first start (stock presets written).
cold_vistrel() { # NAME BINARY [AutoHide]
  local name=$1 bin=$2 hide=${3:-}
  local home="$work/home-$name"; mkdir -p "$home/Vistrel"
  [ -n "$hide" ] && printf '[Properties]\nAutoHide=True\n' >"$home/Vistrel/Vistrel.conf"
  XDG_CONFIG_HOME=$home "$bin" --quit >/dev/null 2>&1 || true
  XDG_CONFIG_HOME=$home timeout 10 "$bin" --capture screen >/dev/null 2>&1 & local p=$!
  sleep 3; kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true
  XDG_CONFIG_HOME=$home "$latency" "$name" "$rounds" -- "$bin" --capture screen 2>/dev/null
}
warm_vistrel() { # NAME BINARY
  local name=$1 bin=$2
  local home="$work/home-$name-warm"; mkdir -p "$home"
  XDG_CONFIG_HOME=$home "$bin" >/dev/null 2>&1 & local p=$!
  until xdotool search --all --onlyvisible --pid "$p" --name '^Vistrel$' >/dev/null 2>&1; do sleep 0.05; done
  sleep 1
  XDG_CONFIG_HOME=$home "$latency" "$name" "$rounds" --returns -- "$bin" --capture screen 2>/dev/null
  kill "$p"; wait "$p" 2>/dev/null || true
}

echo "== cold: no Vistrel running =="
cold_vistrel "vistrel --capture screen" "$build/src/vistrel"
[ -n "$other" ] && cold_vistrel "other build: vistrel --capture screen" "$other"
cold_vistrel "vistrel --capture screen, hidden at start" "$build/src/vistrel" hide
"$latency" "scrot - | xclip" "$rounds" -- sh -c 'scrot - | xclip -selection clipboard -t image/png' 2>/dev/null
# flameshot's command hands the capture to its own resident program, which
# the first command would start through D-Bus (on this bare session it does
# not come up): it runs beforehand, as it does on a desktop with flameshot.
if command -v flameshot >/dev/null; then
  flameshot >/dev/null 2>&1 & flameshot_pid=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.flameshot.Flameshot 2>/dev/null | grep -q true && break
    sleep 0.1
  done
  "$latency" "flameshot full -c (flameshot running)" "$rounds" -- flameshot full -c 2>/dev/null
  kill "$flameshot_pid"; wait "$flameshot_pid" 2>/dev/null || true
fi
echo "== warm: handed to the running Vistrel =="
warm_vistrel "vistrel --capture screen" "$build/src/vistrel"
[ -n "$other" ] && warm_vistrel "other build: vistrel --capture screen" "$other"
exit 0
