#!/usr/bin/env bash
# The leave benchmarks: approving a 30-day request with its recompute, one employee's balances and
# pages of the absence list, each beside its floor in the same run.
# Usage: bash bench/leave_decisions.sh [BUILD_DIR]   (TAVREL_JOBS: build jobs, 3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${TAVREL_JOBS:-3}" --target tavrel_bench

"$BUILD_DIR/bench/tavrel_bench" --benchmark_filter='BM_LeaveApprove30Days|BM_LeaveBalances|BM_ListAbsences|BM_LeaveCommandFrame'
