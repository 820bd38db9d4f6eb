#!/usr/bin/env bash
# Start-up time to the main window mapped, and resident memory when idle.
# Needs DISPLAY (scripts/bench.sh provides one). Usage: bench/startup.sh BINARY [RUNS]
set -euo pipefail
bin=$1; runs=${2:-5}
home=$(mktemp -d); trap 'rm -rf "$home"' EXIT
total=0
for i in $(seq "$runs"); do
  t0=$(date +%s%N)
  XDG_CONFIG_HOME=$home "$bin" 2>/dev/null &
  pid=$!
  until xdotool search --all --onlyvisible --pid "$pid" --name '^Vistrel$' >/dev/null 2>&1; do sleep 0.005; done
  t1=$(date +%s%N)
  ms=$(( (t1 - t0) / 1000000 )); total=$(( total + ms ))
  echo "run $i: window mapped after ${ms} ms"
  if [ "$i" = "$runs" ]; then
    sleep 3
    echo "idle RSS: $(awk '/VmRSS/ {print $2, $3}' /proc/$pid/status)"
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
echo "mean: $(( total / runs )) ms"
