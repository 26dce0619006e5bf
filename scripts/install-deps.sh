#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Junction need.
# Idempotent: when every package is present it only checks and returns.
# With --web it also installs what the browser build and its test need (emscripten, Chromium).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libgles-dev libegl-dev libgl-dev libgles2 libegl-mesa0 libgl1-mesa-dri
  libbullet-dev libglm-dev libsqlite3-dev nlohmann-json3-dev libstb-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  python3
  time
)
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten node-acorn dpkg-dev chromium python3 brotli)
  # The browser test's driver comes from npm; a machine whose Node.js brings no npm gets Debian's.
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
