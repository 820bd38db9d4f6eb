#!/usr/bin/env bash
# An idle vistrel: CPU share of one core over SECONDS and resident memory.
# CPU time is the process's own count, threads that ended included (clock
# ticks, so 60 s resolve 0.02 %), and, as a cross-check, the scheduler's
# nanosecond count of the threads alive at both ends.
# Needs DISPLAY. Usage: bench/idle.sh BINARY [SECONDS]
set -euo pipefail
bin=$1; secs=${2:-60}
home=$(mktemp -d)
XDG_CONFIG_HOME=$home "$bin" 2>/dev/null & pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT
sleep 3
ticks() { awk '{print $14 + $15}' /proc/$pid/stat; }
# "tid ns" for every thread now.
ns() { for t in /proc/$pid/task/*; do echo "${t##*/} $(cut -d' ' -f1 "$t/schedstat" 2>/dev/null || echo 0)"; done; }
hz=$(getconf CLK_TCK)
t0=$(ticks); n0=$(ns); sleep "$secs"; t1=$(ticks); n1=$(ns)
# The scheduler's count, summed over the threads alive at both ends only (a
# thread that ended meanwhile would make the difference negative).
dns=$(awk 'NR == FNR {start[$1] = $2; next} ($1 in start) {d += $2 - start[$1]} END {print d + 0}' \
      <(echo "$n0") <(echo "$n1"))
echo "idle CPU over ${secs}s: $(awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$secs" 'BEGIN{printf "%.3f", 100*d/hz/s}') % of one core (scheduler: $(awk -v d="$dns" -v s="$secs" 'BEGIN{printf "%.4f", 100*d/1e9/s}') %)"
echo "idle RSS: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
