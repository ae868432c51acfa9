#!/usr/bin/env bash
# Installs what is needed, builds the library and runs the example host:
#   ./run.sh [TRANSACTION]   (with no file, the example reads a transaction it builds itself)
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target nistdump
exec ./build/nistdump "$@"
