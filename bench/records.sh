#!/usr/bin/env bash
# The per-record commands beside their floors (documents, photo, employee list, contracts,
# balances): three runs of each, then per case the ratio command / floor as min / median / max.
# Builds nothing; give the release benchmark build folder (default build-bench).
#   bash bench/records.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}
BENCH="$BUILD_DIR/bench/tavrel_bench"
[ -x "$BENCH" ] || { echo "No benchmark binary at $BENCH (build with -DTAVREL_BUILD_BENCH=ON)." >&2; exit 1; }
FILTER=${TAVREL_RECORDS_FILTER:-'BM_CreateDocument|BM_DisplayImage|BM_ListDocuments|BM_ListEmployees|BM_ListContracts|BM_LeaveBalances'}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for run in 1 2 3; do
  "$BENCH" --benchmark_filter="$FILTER" --benchmark_format=json 2>/dev/null >"$WORK/run$run.json"
done
/usr/bin/python3 - "$WORK"/run*.json <<'PY'
import json, statistics, sys
ratios = {}
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        if "ratio" in b:
            name = b["name"].replace("_Floor", "") + (f" [{b['label']}]" if b.get("label") else "")
            ratios.setdefault(name, []).append(b["ratio"])
for name, values in ratios.items():
    values.sort()
    print(f"{name:48s} command / floor: min {values[0]:.2f}x, median {statistics.median(values):.2f}x, "
          f"max {values[-1]:.2f}x ({len(values)} runs)")
PY
