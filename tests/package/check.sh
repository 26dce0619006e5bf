#!/usr/bin/env bash
# Another project takes the ad layer: installs the package from BUILD_DIR into a scratch prefix, builds
# this folder's one-file game against it with find_package and runs it; then configures the same
# project with add_subdirectory of the source tree (a configure only: building the engine again would
# take minutes).
set -euo pipefail
source_dir=$1 build_dir=$2
# The package's objects were compiled with the build's flags (a sanitizer build's among them), so
# the other project compiles and links with the same.
cxx_flags=${3:-} linker_flags=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build_dir" --prefix "$scratch/prefix" --component Corvane >/dev/null
cmake -S "$here" -B "$scratch/found" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$scratch/prefix" \
  -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$linker_flags" >"$scratch/found.log" 2>&1 ||
  { cat "$scratch/found.log"; exit 1; }
cmake --build "$scratch/found" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
out=$("$scratch/found/package_check" "$source_dir/examples/ad_demo/content" "$scratch/data" 2>"$scratch/run.log") ||
  { cat "$scratch/run.log"; exit 1; }
grep -qx "ads initialized" <<<"$out" || { echo "the package's ad layer did not start: $out"; exit 1; }

cmake -S "$here" -B "$scratch/vendored" -G Ninja -DCORVANE_SOURCE="$source_dir" >"$scratch/vendored.log" 2>&1 ||
  { cat "$scratch/vendored.log"; exit 1; }
echo "find_package: built and ran; add_subdirectory: configured"
