#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (address and undefined
# behaviour sanitizers on) and runs each on a copy of its seed corpus.
# Usage: scripts/fuzz.sh [executions]   (default 1000000 each)
#        scripts/fuzz.sh --seconds N    (each for N seconds)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz

limit=(-runs=1000000)
case "${1:-}" in
  --seconds) limit=(-max_total_time="${2:?seconds}") ;;
  "") ;;
  *) limit=(-runs="$1") ;;
esac

status=0
for target in set_file colour_text; do
  work=$(mktemp -d /tmp/vistrel-fuzz.XXXXXX)
  cp tests/fuzz/corpus/"$target"/* "$work"/
  echo "== fuzz_$target ${limit[*]} =="
  # Qt keeps some allocations for the process's lifetime: not leaks of ours.
  rc=0
  ASAN_OPTIONS=detect_leaks=0 build-fuzz/fuzz_"$target" "${limit[@]}" -max_len=8192 \
    -artifact_prefix=build-fuzz/crash-"$target"- -print_final_stats=1 "$work" >"$work.log" 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then
    grep -E '^(Done|stat::number_of_executed_units)' "$work.log"
  else
    echo "fuzz_$target failed ($rc); the input is in build-fuzz/crash-$target-*" >&2
    tail -n 40 "$work.log" >&2
    status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
