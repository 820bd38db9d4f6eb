#!/usr/bin/env bash
# Print Screen into a running vistrel, measured from outside with xclip as the
# pasting client: key to paste-ready, first paste, repeated paste (1920x1080);
# then `vistrel --capture screen` (a second process handing the command to
# the running one) to paste-ready, beside the key's time.
# Needs DISPLAY. Usage: bench/paste.sh BINARY [ROUNDS]
set -euo pipefail
bin=$1; rounds=${2:-5}
home=$(mktemp -d); trap 'kill $pid 2>/dev/null; rm -rf "$home"' EXIT
XDG_CONFIG_HOME=$home "$bin" 2>/dev/null & pid=$!
sleep 1.5
ms() { echo $(( ($2 - $1) / 1000000 )); }
for r in $(seq "$rounds"); do
  echo -n bench | xclip -selection clipboard -i
  t0=$(date +%s%N)
  xdotool key Print
  until xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png; do :; done
  t1=$(date +%s%N)
  xclip -selection clipboard -t image/png -o > "$home/a.png"; t2=$(date +%s%N)
  xclip -selection clipboard -t image/png -o > "$home/b.png"; t3=$(date +%s%N)
  echo "round $r: key to paste-ready $(ms $t0 $t1) ms, first paste $(ms $t1 $t2) ms, repeat $(ms $t2 $t3) ms ($(identify -format %wx%h "$home/a.png"))"
  sleep 0.6
done
for r in $(seq "$rounds"); do
  echo -n bench | xclip -selection clipboard -i
  t0=$(date +%s%N)
  XDG_CONFIG_HOME=$home "$bin" --capture screen
  until xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png; do :; done
  t1=$(date +%s%N)
  echo "round $r: vistrel --capture screen to paste-ready $(ms $t0 $t1) ms"
  sleep 0.6
done
