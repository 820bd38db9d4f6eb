#!/usr/bin/env bash
# Builds Vistrel and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset dev >/dev/null
cmake --build build --target vistrel
exec build/src/vistrel "$@"
