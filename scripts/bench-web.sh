#!/usr/bin/env bash
# Measures the browser build (build/web/, made by scripts/build-web.sh) in headless Chromium: the
# time to the first frame of the game scene and the time inside a frame of level 30
# (bench/web/speed.mjs).   bash scripts/bench-web.sh [LOADS]   (default 5 page loads)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if [ ! -f build/web/index.html ] || [ ! -f build/web/junction.wasm ]; then
  echo "bench-web: build/web/ has no game yet: run bash scripts/build-web.sh first" >&2
  exit 1
fi
. scripts/web-page.sh bench-server.log
JUNCTION_NODE_MODULES="$tools/node_modules" node bench/web/speed.mjs "http://127.0.0.1:$port/index.html" "${1:-5}"
