#!/usr/bin/env bash
# Fuzzes the image-file readers from their committed seeds and the real-size seeds of the build, with
# inputs large enough to hold those pictures. The build must be made with clang and -DCORVANE_FUZZ=ON:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF
#   cmake --build build-fuzz --target fuzz_image_files image_files_seeds
#   fuzz/run_image_files.sh build-fuzz 600
# New inputs go to BUILD/fuzz/image_files_corpus; crashes and slow inputs to BUILD/fuzz/image_files_findings.
set -euo pipefail
build=${1:?usage: run_image_files.sh BUILD_DIR [SECONDS]}
seconds=${2:-300}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$build/fuzz/image_files_corpus
findings=$build/fuzz/image_files_findings
mkdir -p "$corpus" "$findings"
# The largest seed is a 300 x 400 picture of 16-bit samples (720 kB); 1 MiB leaves room to grow.
exec "$build/fuzz/fuzz_image_files" "$corpus" "$here/corpus/image_files" "$build/fuzz/image_files_seeds" \
  -max_len=1048576 -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 \
  -artifact_prefix="$findings/" -print_final_stats=1
