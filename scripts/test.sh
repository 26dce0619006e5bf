#!/usr/bin/env bash
# Installs what is missing, builds Junction and runs every test: once as shipped, and once more
# under the address and undefined-behaviour sanitizers (leaks of the software GL driver aside,
# tests/lsan.supp). The tests run as many at once as the machine has cores.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$jobs"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j "$jobs"
