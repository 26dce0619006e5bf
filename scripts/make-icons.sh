#!/usr/bin/env bash
# Draws the browser app's icons (web/icons/icon-192.png and icon-512.png) with the game's own
# renderer: the desktop game renders its splash screen offscreen, and scripts/make_icons.py cuts
# the logo out of that picture. Run it after the splash's logo changes, and commit the icons.
set -euo pipefail
cd "$(dirname "$0")/.."
game=build/default/app/junction
if [ ! -x "$game" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target junction
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The logo has grown to its full size and holds at 0.95 s.
SDL_VIDEODRIVER=offscreen "$game" --scene 0 --size 1080x1920 --screenshot "$work/splash.png" --screenshot-at 0.95 \
  --data-dir "$work/data" >/dev/null 2>&1
mkdir -p web/icons
python3 scripts/make_icons.py "$work/splash.png" web/icons 192 512
