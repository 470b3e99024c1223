#!/usr/bin/env bash
# The clock import of 100,000 punches beside its floor (bare inserts and upserts), in one run.
# Usage: bash bench/clock_import.sh [BUILD_DIR]   (TAVREL_JOBS: build jobs, 3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${TAVREL_JOBS:-3}" --target tavrel_bench
"$BUILD_DIR/bench/tavrel_bench" --benchmark_filter='BM_ClockImport_'
