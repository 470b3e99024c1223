#!/usr/bin/env bash
# The import workbook benchmark beside its floor, in one run: builds nothing; give the release
# benchmark build folder (default build-bench). Installs python3-openpyxl (the floor only) if it
# is missing. Peak memory of each side comes from /usr/bin/time -v on a process of its own.
#   bash bench/import/run_import_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build-bench}
BENCH="$BUILD_DIR/bench/tavrel_bench"
[ -x "$BENCH" ] || { echo "No benchmark binary at $BENCH (build with -DTAVREL_BUILD_BENCH=ON)." >&2; exit 1; }

# Debian's own interpreter, which sees the Debian package (not a python3 found first on PATH).
PYTHON=/usr/bin/python3
if ! "$PYTHON" -c 'import openpyxl' 2>/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-openpyxl
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TAVREL_BENCH_WORKBOOK_DIR="$WORK"

"$BENCH" --benchmark_filter='ImportWorkbook' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
for filter in Read5000x12 Refuse50000x12; do
  /usr/bin/time -f "tavrel $filter: peak RSS %M KiB" "$BENCH" --benchmark_filter="ImportWorkbook_$filter" \
    --benchmark_min_time=0.2 >/dev/null
done
for rows in 5000 50000; do
  /usr/bin/time -f "openpyxl $rows rows: peak RSS %M KiB" "$PYTHON" bench/import/openpyxl_floor.py "$WORK/employees_$rows.xlsx" 3
done

# The ratio on the 5,000-row workbook: choosing and reading it (inspection, then the sheet read),
# three runs of each side, min / median / max, against openpyxl read-only visiting every value.
"$BENCH" --benchmark_filter='ImportWorkbook_(SelectConfigure|RequiredWorkFloor)5000x12$' --benchmark_repetitions=3 \
  --benchmark_format=json >"$WORK/ours.json"
"$PYTHON" bench/import/openpyxl_floor.py "$WORK/employees_5000.xlsx" 3 | grep '^runs_ms' >"$WORK/floor.txt"
"$PYTHON" - "$WORK/ours.json" "$WORK/floor.txt" <<'PY'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
ours = sorted(b["real_time"] for b in runs if "SelectConfigure" in b["name"])  # milliseconds
required = sorted(b["real_time"] for b in runs if "RequiredWorkFloor" in b["name"])
floor = sorted(float(t) for t in open(sys.argv[2]).read().split()[1:])
def line(name, values):
    return f"{name}: min {values[0]:.2f} ms, median {statistics.median(values):.2f} ms, max {values[-1]:.2f} ms"
print(line("tavrel select + configure, 5,000 rows", ours))
print(line("openpyxl read-only, 5,000 rows      ", floor))
print(line("libzip + expat, every part twice    ", required))
print(f"openpyxl / tavrel: min {floor[0] / ours[0]:.1f}x, median {statistics.median(floor) / statistics.median(ours):.1f}x, "
      f"max {floor[-1] / ours[-1]:.1f}x (goal >= 10x)")
print(f"tavrel / required-work floor: min {ours[0] / required[0]:.2f}x, "
      f"median {statistics.median(ours) / statistics.median(required):.2f}x, max {ours[-1] / required[-1]:.2f}x; "
      f"openpyxl / floor: median {statistics.median(floor) / statistics.median(required):.1f}x")
PY
