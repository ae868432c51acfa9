#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in an optimised (Release) build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer; between them the library is built in the default build type.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The default build type (RelWithDebInfo, as run.sh builds it): the library and the example host, warnings as
# errors. The sanitized build below does not stand in for it: instrumentation changes what GCC's flow-based
# warnings such as -Wmaybe-uninitialized see.
cmake -S . -B build-rwd -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON -DCORVANE_TESTS=OFF \
  -DCORVANE_BENCH=OFF >/dev/null
cmake --build build-rwd -j "$jobs"
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF >/dev/null
cmake --build build-san -j "$jobs"
ctest --test-dir build-san --output-on-failure -j "$jobs"
