#!/usr/bin/env bash
# The backup engine benchmark on about 1 GB, beside `zip -0 -r -q` and `sha256sum` of the same files.
# Installs `zip` (used only by this benchmark's floor) when missing, builds the release benchmark
# binary and runs it. Usage: bash bench/backup_engine.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}
if ! command -v zip >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends zip
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${TAVREL_JOBS:-3}" --target tavrel_bench
# TAVREL_BACKUP_BENCH_SCALE=0.1 runs it on about 100 MB.
"$BUILD_DIR/bench/tavrel_bench" --benchmark_filter='Sha256Rate|Backup(Engine|Floor)'
