#!/usr/bin/env bash
# Resident memory of a running vistrel: idle, after N Print Screens (one
# every 0.45 s), then after M crops (Shift+Print Screen and a drag). Each
# figure is taken 1 s after the last capture and again at rest, once the
# memory kept for captures in a row has been given back (REST seconds
# later; the program waits two minutes). Needs DISPLAY.
# Usage: bench/memory.sh BINARY [N [M [REST]]]
set -euo pipefail
bin=$1; n=${2:-100}; m=${3:-30}; rest=${4:-122}
home=$(mktemp -d)
XDG_CONFIG_HOME=$home "$bin" 2>/dev/null & pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
sleep 2
rss() { awk '/VmRSS/{printf "%.1f MB", $2/1024}' /proc/$pid/status; }
settled() { sleep 1; local now; now=$(rss); sleep "$rest"; echo "$now, at rest $(rss)"; }
echo "idle: $(rss)"
for i in $(seq "$n"); do xdotool key Print; sleep 0.45; done
echo "after $n Print Screens: $(settled)"
for i in $(seq "$m"); do
  xdotool mousemove 100 100 keydown shift key Print keyup shift; sleep 0.3
  xdotool mousedown 1 mousemove 300 200 mousemove 500 400 mouseup 1; sleep 0.5
done
echo "after $m crops: $(settled)"
