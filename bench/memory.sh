#!/usr/bin/env bash
# Resident memory of a running vistrel: idle, after N Print Screens (one
# every 0.45 s), then after M crops (Shift+Print Screen and a drag).
# Needs DISPLAY. Usage: bench/memory.sh BINARY [N [M]]
set -euo pipefail
bin=$1; n=${2:-100}; m=${3:-30}
home=$(mktemp -d)
XDG_CONFIG_HOME=$home "$bin" 2>/dev/null & pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
sleep 2
rss() { awk '/VmRSS/{printf "%.1f MB", $2/1024}' /proc/$pid/status; }
echo "idle: $(rss)"
for i in $(seq "$n"); do xdotool key Print; sleep 0.45; done
sleep 1; echo "after $n Print Screens: $(rss)"
for i in $(seq "$m"); do
  xdotool mousemove 100 100 keydown shift key Print keyup shift; sleep 0.3
  xdotool mousedown 1 mousemove 300 200 mousemove 500 400 mouseup 1; sleep 0.5
done
sleep 1; echo "after $m crops: $(rss)"
