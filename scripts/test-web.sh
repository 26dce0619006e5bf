#!/usr/bin/env bash
# Builds the browser version (scripts/build-web.sh) and plays it in headless Chromium
# (tests/web/play_test.mjs): the splash, the level won by a finger's taps, the saves back after a
# reload, the phone app's manifest and service worker, and play on without saves.
# The screenshots and the run's traces go to build/web-test/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/build-web.sh

. scripts/web-page.sh server.log

rm -rf "$tools/out"
JUNCTION_NODE_MODULES="$tools/node_modules" \
  node tests/web/play_test.mjs "http://127.0.0.1:$port/index.html?trace" "$tools/out" "$tools/server.log"
