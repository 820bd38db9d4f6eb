#!/usr/bin/env bash
# Ctrl+Shift+H to the icon embedded in the tray and the main window unmapped
# (the hide sequence's 200 ms wait included), and a left click on the icon
# to the window mapped again. Needs DISPLAY and a tray host (scripts/bench.sh
# provides both). Usage: bench/tray.sh BINARY XHELPER [RUNS]
set -euo pipefail
bin=$1; xhelper=$2; runs=${3:-5}
home=$(mktemp -d)
XDG_CONFIG_HOME=$home "$bin" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT
until win=$(xdotool search --onlyvisible --pid "$pid" --name '^Vistrel$' 2>/dev/null); do sleep 0.01; done
sleep 1 # the poll starts half a second after start-up
now() { date +%s%N; }
for i in $(seq "$runs"); do
  t0=$(now)
  xdotool key ctrl+shift+h
  until [ -n "$("$xhelper" trayicon "$pid")" ] && [ "$("$xhelper" viewable "$win")" = 0 ]; do sleep 0.002; done
  t1=$(now)
  read -r x y w h _ < <("$xhelper" trayicon "$pid")
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  t2=$(now)
  xdotool click 1
  until [ "$("$xhelper" viewable "$win")" = 1 ]; do sleep 0.002; done
  t3=$(now)
  echo "run $i: hide to tray $(( (t1 - t0) / 1000000 )) ms, click to shown $(( (t3 - t2) / 1000000 )) ms"
  sleep 0.5
done
