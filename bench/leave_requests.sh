#!/usr/bin/env bash
# The leave request benchmarks: filing a one-year request and paging 100,000 requests, each beside
# its floor in the same run. Builds the release benchmark binary and runs them.
# Usage: bash bench/leave_requests.sh [BUILD_DIR]   (TAVREL_JOBS: build jobs, 3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${TAVREL_JOBS:-3}" --target tavrel_bench

"$BUILD_DIR/bench/tavrel_bench" --benchmark_filter='BM_CreateLeaveRequest_Year|BM_ListLeaveRequests'
