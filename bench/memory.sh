#!/usr/bin/env bash
# Memory of a running vistrel (RSS and PSS, which shares out what it maps
# with other processes, such as the shared memory the X server writes the
# screen into): after start, after N Print Screens (one every 0.45 s), then
# after M crops (Shift+Print Screen and a drag). Each figure is taken 1 s
# after the last capture and again at rest, once the memory kept for
# captures in a row has been given back (REST seconds later; the program
# waits two minutes); with the CPU time per Print Screen. Needs DISPLAY.
# Usage: bench/memory.sh BINARY [N [M [REST]]]
set -euo pipefail
bin=$1; n=${2:-100}; m=${3:-30}; rest=${4:-122}
home=$(mktemp -d)
XDG_CONFIG_HOME=$home "$bin" 2>/dev/null & pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
until xdotool search --all --onlyvisible --pid "$pid" --name '^Vistrel$' >/dev/null 2>&1; do sleep 0.05; done
sleep 2
mem() { awk '/^Rss:/{r=$2} /^Pss:/{p=$2} END {printf "RSS %.1f MB, PSS %.1f MB", r/1024, p/1024}' /proc/$pid/smaps_rollup; }
settled() { sleep 1; local now; now=$(mem); sleep "$rest"; echo "$now; at rest $(mem)"; }
ticks() { awk '{print $14 + $15}' /proc/$pid/stat; }
echo "after start: $(mem)"
t0=$(ticks)
for i in $(seq "$n"); do xdotool key Print; sleep 0.45; done
t1=$(ticks)
cpu=$(awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v n="$n" 'BEGIN{printf "%.1f", 1000*d/hz/n}')
echo "after $n Print Screens: $(settled); CPU per capture $cpu ms"
[ "$m" -gt 0 ] || exit 0
for i in $(seq "$m"); do
  xdotool mousemove 100 100 keydown shift key Print keyup shift; sleep 0.3
  xdotool mousedown 1 mousemove 300 200 mousemove 500 400 mouseup 1; sleep 0.5
done
echo "after $m crops: $(settled)"
