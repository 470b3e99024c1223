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
