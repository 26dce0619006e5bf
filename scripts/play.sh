#!/usr/bin/env bash
# Installs what is missing, builds Junction and starts the game; extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target junction
exec ./build/default/app/junction "$@"
