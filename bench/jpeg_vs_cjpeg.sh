#!/usr/bin/env bash
# Vistrel's encode-and-write beside `cjpeg -quality 90 -optimize -sample 1x1`
# on the same screenshot-like pictures, best of five each.
set -euo pipefail
bench=${1:-build/bench/bench_jpeg}
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
for size in "1920 1080" "3840 2160"; do
  set -- $size
  QT_QPA_PLATFORM=offscreen "$bench" --write-ppm "$1" "$2" "$dir/in.ppm"
  best=999999
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N); cjpeg -quality 90 -optimize -sample 1x1 -outfile "$dir/out.jpg" "$dir/in.ppm"; t=$(( ($(date +%s%N) - t0) / 1000 ))
    [ $t -lt $best ] && best=$t
  done
  echo "cjpeg ${1}x${2}: $(( best / 1000 )).$(( best % 1000 / 100 )) ms"
done
QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter=EncodeAndWrite
