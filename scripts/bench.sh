#!/usr/bin/env bash
# Builds and runs the benchmarks (release build) on a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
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
bench/idle.sh build/src/vistrel 60
build/bench/bench_print
