#!/usr/bin/env bash
# Serves the browser build (build/web/, made by scripts/build-web.sh) on this machine's network,
# so a phone on the same network, or a desktop browser, can play it.
#   bash scripts/serve-web.sh [PORT]   (default 8080; JUNCTION_SERVE_ADDRESS=127.0.0.1 keeps it local)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8080}
address=${JUNCTION_SERVE_ADDRESS:-0.0.0.0}
if [ ! -f build/web/index.html ] || [ ! -f build/web/junction.wasm ]; then
  echo "serve-web: build/web/ has no game yet: run bash scripts/build-web.sh first" >&2
  exit 1
fi
echo "Junction on http://localhost:$port/"
for ip in $(hostname -I 2>/dev/null); do
  case "$ip" in *:*) ;; *) echo "  from a phone on this network: http://$ip:$port/" ;; esac
done
# Each file goes in the compressed copy the build left beside it (.br or .gz) where the browser
# accepts it, and is revalidated rather than downloaded again (scripts/serve_web.py).
exec python3 scripts/serve_web.py --bind "$address" --port "$port" build/web
