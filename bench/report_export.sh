#!/usr/bin/env bash
# The PDF export of "daily_attendance" as whole processes, beside LibreOffice converting the same
# rows' CSV to PDF headless, at 1,000 and 10,000 rows, in the same run:
#   tavrel       bench/tavrel_report_export ROWS pdf: start, open the data directory, sign-in state,
#                generate_report_export through handle_invoke (query, layout, file, fsync, audit), exit
#   LibreOffice  soffice --headless --convert-to pdf of the CSV the same process exports for ROWS rows
#                (a profile of its own, made by a warm-up conversion that is not timed)
# Each side runs TAVREL_BENCH_RUNS times (3 by default), alternating; the script prints min, median
# and max wall time, the peak resident size (/usr/bin/time -v, the largest of the runs), the pages,
# and the ratio of the medians (LibreOffice / tavrel). The in-process timings of the export
# (p50/p95, beside the CSV floor) stay in tavrel_bench: --benchmark_filter=BM_ReportExport.
# Installs libreoffice-calc-nogui and GNU time when missing, builds the release tool and seeds the
# report volume on the first run (a minute or so; kept under the build folder).
# Usage: bash bench/report_export.sh [BUILD_DIR]   (TAVREL_JOBS: build jobs, 3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}
RUNS=${TAVREL_BENCH_RUNS:-3}

missing=()
command -v soffice >/dev/null 2>&1 || missing+=(libreoffice-calc-nogui)
[ -x /usr/bin/time ] || missing+=(time)
command -v pdfinfo >/dev/null 2>&1 || missing+=(poppler-utils)
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${TAVREL_JOBS:-3}" --target tavrel_report_export
TOOL="$BUILD_DIR/bench/tavrel_report_export"
"$TOOL" prepare >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# ";" separated, double quotes, UTF-8, from the first line.
CONVERT=(soffice "-env:UserInstallation=file://$WORK/profile" --headless "--infilter=CSV:59,34,76,1"
         --convert-to pdf --outdir "$WORK/lo")

# Runs the command under GNU time; appends "seconds peak_kb" to the file named first.
timed() {
  local into=$1 start end
  shift
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$WORK/time" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/time")" >>"$into"
}

# "min median max" of the first column, then the largest second column.
summary() {
  sort -g "$1" | awk '{ t[NR] = $1; if ($2 > peak) peak = $2 }
    END { printf "%.3f %.3f %.3f %d", t[1], (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, t[NR], peak }'
}

pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }

echo "LibreOffice $(soffice --version | head -1 | cut -d' ' -f2); $RUNS runs a side; times in seconds (min / median / max)"
for rows in 1000 10000; do
  csv="$WORK/daily_attendance-$rows.csv"
  "$TOOL" "$rows" csv "$csv" 2>/dev/null
  mkdir -p "$WORK/lo"
  "${CONVERT[@]}" "$csv" >/dev/null 2>&1  # warm-up (the first run makes the profile)
  : >"$WORK/ours" && : >"$WORK/theirs"
  for _ in $(seq "$RUNS"); do
    timed "$WORK/ours" "$TOOL" "$rows" pdf "$WORK/ours.pdf"
    rm -rf "$WORK/lo"
    timed "$WORK/theirs" "${CONVERT[@]}" "$csv"
  done
  read -r omin omed omax opeak <<<"$(summary "$WORK/ours")"
  read -r lmin lmed lmax lpeak <<<"$(summary "$WORK/theirs")"
  printf '%6d rows  tavrel      %7.3f / %7.3f / %7.3f   peak %4d MB   %4d pages  %9d bytes\n' "$rows" \
    "$omin" "$omed" "$omax" $((opeak / 1024)) "$(pages "$WORK/ours.pdf")" "$(wc -c <"$WORK/ours.pdf")"
  printf '%6s       LibreOffice %7.3f / %7.3f / %7.3f   peak %4d MB   %4d pages  %9d bytes\n' "" \
    "$lmin" "$lmed" "$lmax" $((lpeak / 1024)) "$(pages "$WORK/lo/$(basename "${csv%.csv}").pdf")" \
    "$(wc -c <"$WORK/lo/$(basename "${csv%.csv}").pdf")"
  printf '%6s       ratio of the medians (LibreOffice / tavrel): %.2fx\n' "" "$(echo "$lmed / $omed" | bc -l)"
done
