#!/usr/bin/env bash
# Builds and runs the benchmarks (release build) on a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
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
build/bench/bench_vistrel
build/bench/bench_snapshot
build/bench/bench_convert
bench/jpeg_vs_cjpeg.sh build/bench/bench_jpeg
QT_QPA_PLATFORM=offscreen build/bench/bench_jpeg --benchmark_filter=NextAutoName
bench/imagemagick.sh build/bench/bench_convert
bench/startup.sh build/src/vistrel 5
bench/paste.sh build/src/vistrel 5
build/bench/paste_latency build/src/vistrel 9
build/bench/bench_png
bench/paste_photo.sh build 9
bench/idle.sh build/src/vistrel 60
bench/memory.sh build/src/vistrel 100 30
bench/tray.sh build/src/vistrel build/tests/xhelper 5
build/bench/bench_print
build/bench/bench_windows 15
build/bench/overlay_latency build/src/vistrel 9
bench/displays.sh build 9
bench/wayland.sh build 9
bench/wayland_ext.sh build 9
