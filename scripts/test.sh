#!/usr/bin/env bash
# Installs what is missing, builds Junction and runs every test: once as shipped, and once more
# under the address and undefined-behaviour sanitizers (leaks of the software GL driver aside,
# tests/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
