#!/usr/bin/env bash
# Installs what is needed, builds the library and runs the example host:
#   ./run.sh [TRANSACTION]   (with no file, the example reads a transaction it builds itself)
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
# A folder of its own: test.sh builds build/ and build-san/ with other settings. As many jobs as nproc gives
# (Ninja alone would start nproc + 2).
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
cmake --build build-run --target nistdump -j "$(nproc)"
exec ./build-run/nistdump "$@"
