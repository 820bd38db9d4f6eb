#!/usr/bin/env bash
# An idle vistrel: CPU share of one core over SECONDS and resident memory.
# Needs DISPLAY. Usage: bench/idle.sh BINARY [SECONDS]
set -euo pipefail
bin=$1; secs=${2:-60}
home=$(mktemp -d)
XDG_CONFIG_HOME=$home "$bin" 2>/dev/null & pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$home"' EXIT
sleep 3
ticks() { awk '{print $14 + $15}' /proc/$pid/stat; }
hz=$(getconf CLK_TCK)
c0=$(ticks); sleep "$secs"; c1=$(ticks)
echo "idle CPU over ${secs}s: $(awk -v d=$((c1 - c0)) -v hz="$hz" -v s="$secs" 'BEGIN{printf "%.3f", 100*d/hz/s}') % of one core"
echo "idle RSS: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
