#!/usr/bin/env bash
# Builds and runs the benchmarks (release build) on a private X server.
#   scripts/bench.sh          every benchmark
#   scripts/bench.sh start    only a cold start and a warm command against
#                             scrot | xclip and flameshot, memory after start,
#                             after 100 captures and at rest on X11 and sway
#                             with the CPU per capture, and the PNG's size on
#                             a plain desktop beside zlib's fastest level
set -euo pipefail
cd "$(dirname "$0")/.."
only=${1:-}
[ -z "$only" ] || [ "$only" = start ] || { echo "usage: scripts/bench.sh [start]" >&2; exit 2; }
scripts/deps.sh test
# The crop overlay is measured beside flameshot's, the paste beside scrot's:
# install them for the comparison.
for tool in flameshot scrot; do
  dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q 'install ok installed' || \
    { [ "$(id -u)" -eq 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool"; } || true
done
cmake --preset dev >/dev/null
cmake --build build -j "$(nproc)"
source scripts/test-services.sh
trap stop_services EXIT
trap "exit 130" INT TERM
start_services
if [ "$only" = start ]; then
  bench/cold_start.sh build 9
  build/bench/bench_png --benchmark_filter=PlainDesktop
  bench/memory.sh build/src/vistrel 100 0 &
  x11_memory=$!
  bench/memory_sway.sh build/src/vistrel 100
  wait "$x11_memory"
  exit 0
fi
build/bench/bench_vistrel
build/bench/bench_snapshot
build/bench/bench_convert
bench/jpeg_vs_cjpeg.sh build/bench/bench_jpeg
QT_QPA_PLATFORM=offscreen build/bench/bench_jpeg --benchmark_filter=NextAutoName
bench/imagemagick.sh build/bench/bench_convert
bench/startup.sh build/src/vistrel 5
bench/cold_start.sh build 9
bench/paste.sh build/src/vistrel 5
build/bench/paste_latency build/src/vistrel 9
build/bench/bench_png
bench/paste_photo.sh build 9
bench/idle.sh build/src/vistrel 60
bench/memory.sh build/src/vistrel 100 30
bench/memory_sway.sh build/src/vistrel 100
bench/tray.sh build/src/vistrel build/tests/xhelper 5
build/bench/bench_print
build/bench/bench_windows 15
build/bench/overlay_latency build/src/vistrel 9
bench/displays.sh build 9
bench/wayland.sh build 9
bench/wayland_ext.sh build 9
