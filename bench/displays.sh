#!/usr/bin/env bash
# The snapshot and Shift+Print Screen to the overlay painted on larger
# desktops, each on an X server of its own: one 3840x2160 display, and a
# 3840x1080 screen split into two RandR monitors with the primary on the
# right. Usage: bench/displays.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$1; rounds=${2:-9}
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT

# Starts Xvfb with the given screen and exports DISPLAY; the monitors set by
# xrandr stay only while the server does not reset (-noreset).
start_x() {
  local file; file=$(mktemp)
  Xvfb -displayfd 5 -screen 0 "$1" -nolisten tcp -noreset 5>"$file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$file")"
  rm -f "$file"
}
stop_x() { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""; }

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
