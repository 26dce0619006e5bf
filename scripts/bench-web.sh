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
tools="$root/build/web-test"
if [ ! -d "$tools/node_modules/puppeteer-core" ]; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-save --no-audit --no-fund puppeteer-core@22 >/dev/null
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/build/web" >"$tools/bench-server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.1
done
JUNCTION_NODE_MODULES="$tools/node_modules" node bench/web/speed.mjs "http://127.0.0.1:$port/index.html" "${1:-5}"
