#!/usr/bin/env bash
# The windowed game as a player starts it, without a display: the time from launch to the
# first drawn frame of the game scene, the peak memory of that first frame at 1080x1920 beside a
# process that only opens the same window, clears and presents (bench/junction_probe) and beside
# one that also draws a single shaded layer (what the GL driver holds once anything is drawn), and
# the peak memory of a run in which the bot plays.
# Usage: bash bench/windowed.sh [build dir] [seconds]   (needs GNU time, package "time")
# Both runs keep their saves in a temporary data directory, never the player's.
set -euo pipefail
build="${1:-build/default}"
seconds="${2:-30}"
game="$build/app/junction"
[ -x "$game" ] || { echo "windowed.sh: no game at $game; build it first (cmake --build --preset default)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "windowed.sh: needs GNU time (bash scripts/install-deps.sh installs it)" >&2; exit 1; }
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"

# Launch to the first frame drawn and handed to the GPU, then exit: the best of five.
best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s.%N)
  "$game" --frames 1 --scene 1 --data-dir "$data/start" >/dev/null 2>&1
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  best=$(awk -v a="$took" -v b="${best:-1e9}" 'BEGIN { print (a < b ? a : b) }')
done
printf 'start-up to first frame: %.3f s\n' "$best"

# Peak resident memory of the first frame at 1080x1920, the game's and the probe's, and the gap.
probe="$build/bench/junction_probe"
if [ -x "$probe" ]; then
  peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
  game_kb=$(peak "$game" --size 1080x1920 --frames 1 --scene 1 --data-dir "$data/first")
  probe_kb=$(peak "$probe" --size 1080x1920 --frames 1)
  layer_kb=$(peak "$probe" --size 1080x1920 --frames 1 --layers 1)
  awk -v g="$game_kb" -v p="$probe_kb" 'BEGIN { printf "first frame at 1080x1920: game %.1f MB, clear-and-present probe %.1f MB, gap %.1f MB\n", g / 1000, p / 1000, (g - p) / 1000 }'
  # What the driver holds once anything is drawn with a shader, and the game's own share above it.
  awk -v g="$game_kb" -v p="$probe_kb" -v l="$layer_kb" 'BEGIN { printf "one shaded layer probe %.1f MB (the driver: %.1f MB over clear-and-present), the game over it %.1f MB\n", l / 1000, (l - p) / 1000, (g - l) / 1000 }'
else
  echo "windowed.sh: no probe at $probe (build the benchmarks) so no first-frame memory line" >&2
fi

# Peak resident memory of the windowed game while the bot plays from the splash on.
/usr/bin/time -f 'peak memory: %M KB' "$game" --seconds "$seconds" --autoplay --data-dir "$data/play" 2>&1 >/dev/null |
  grep -E '^peak memory'
