#!/usr/bin/env bash
# ImageMagick's exact-colour replace on the 4K terminal-like picture, for the
# record beside bench_convert: the replace's own work is the full command's
# time less a plain read-and-write of the same files.
set -euo pipefail
bench=${1:-build/bench/bench_convert}
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
"$bench" --write-terminal "$dir/in.ppm"
convert=/usr/bin/convert; [ -x "$convert" ] || convert=convert   # ImageMagick's own, not a wrapper
best() { local b=999999; for _ in 1 2 3 4 5; do t0=$(date +%s%N); "$@"; t=$(( ($(date +%s%N) - t0) / 1000 )); [ $t -lt $b ] && b=$t; done; echo $b; }
io=$(best "$convert" "$dir/in.ppm" "$dir/out.ppm")
full=$(best "$convert" "$dir/in.ppm" -fill white -opaque black -fill black -opaque '#c0c0c0' "$dir/out.ppm")
echo "ImageMagick exact-colour replace at 3840x2160: $(( (full - io) / 1000 )) ms of work (whole command $(( full / 1000 )) ms, read+write $(( io / 1000 )) ms)"
