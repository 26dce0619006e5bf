#!/usr/bin/env bash
# Builds the browser version (scripts/build-web.sh) and plays it in headless Chromium: the page
# opens on the splash, reaches the level, and a finger's taps start it and switch the light.
# The screenshots and the run's trace go to build/web-test/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/build-web.sh

# The browser driver, from npm, kept beside the build.
tools="$root/build/web-test"
if [ ! -d "$tools/node_modules/puppeteer-core" ]; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-save --no-audit --no-fund puppeteer-core@22 >/dev/null
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/build/web" >"$tools/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.1
done

rm -rf "$tools/out"
JUNCTION_NODE_MODULES="$tools/node_modules" \
  node tests/web/play_test.mjs "http://127.0.0.1:$port/index.html?trace" "$tools/out"
