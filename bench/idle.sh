#!/usr/bin/env bash
# An idle vistrel: CPU share of one core over SECONDS and resident memory.
# CPU time is the scheduler's own count (schedstat, nanoseconds), summed over
# the threads: tick sampling misreads a program that wakes every 10 ms.
# Needs DISPLAY. Usage: bench/idle.sh BINARY [SECONDS]
set -euo pipefail
bin=$1; secs=${2:-60}
home=$(mktemp -d)
XDG_CONFIG_HOME=$home "$bin" 2>/dev/null & pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
sleep 3
ns() { cat /proc/$pid/task/*/schedstat | awk '{s += $1} END {print s}'; }
c0=$(ns); sleep "$secs"; c1=$(ns)
echo "idle CPU over ${secs}s: $(awk -v d=$((c1 - c0)) -v s="$secs" 'BEGIN{printf "%.3f", 100*d/1e9/s}') % of one core"
echo "idle RSS: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
