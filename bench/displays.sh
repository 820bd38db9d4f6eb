#!/usr/bin/env bash
# The snapshot and Shift+Print Screen to the overlay painted on larger
# desktops, each on an X server of its own: one 3840x2160 display, and a
# 3840x1080 screen split into two RandR monitors with the primary on the
# right. Usage: bench/displays.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$1; rounds=${2:-9}
source "$(dirname "$0")/x_server.sh"
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT

measure() {
  echo "== $1 =="
  "$build/bench/bench_snapshot" --benchmark_format=console 2>/dev/null | grep -E 'BM_Snapshot.*_(mean|median) '
  "$build/bench/overlay_latency" "$build/src/vistrel" "$rounds" "$2" | grep '^vistrel'
}

saved_display=${DISPLAY:-}
start_x 3840x2160x24
measure "3840x2160 display" 3840x2160
stop_x

start_x 3840x1080x24
xrandr --setmonitor LEFT 1920/508x1080/286+0+0 none
xrandr --setmonitor '*RIGHT' 1920/508x1080/286+1920+0 screen
measure "two 1920x1080 monitors, the primary on the right" 1920x1080
stop_x
export DISPLAY=$saved_display
