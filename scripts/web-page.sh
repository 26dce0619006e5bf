# Sourced by the scripts that drive the browser build in headless Chromium (test-web.sh,
# bench-web.sh): fetches the browser driver from npm into build/web-test/ once, and serves
# build/web/ on a free localhost port until the calling script exits (its request log in
# build/web-test/$1). Leaves $tools (the driver's
# folder) and $port set. Needs $root, the project's folder; $1 names the server's log file.
tools="$root/build/web-test"
if [ ! -d "$tools/node_modules/puppeteer-core" ]; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-save --no-audit --no-fund puppeteer-core@22 >/dev/null
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The build's own server (scripts/serve_web.py): precompressed files, one log line per request.
rm -f "$tools/$1"
python3 "$root/scripts/serve_web.py" --bind 127.0.0.1 --port "$port" --log "$tools/$1" "$root/build/web" 2>"$tools/$1.err" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.1
done
