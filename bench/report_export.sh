#!/usr/bin/env bash
# The export benchmark of "daily_attendance" (10,000 rows), then LibreOffice converting the same CSV
# to PDF headless, in the same run. Installs libreoffice-calc-nogui (used only by this comparison)
# and GNU time when missing, builds the release benchmark binary and runs it.
# Usage: bash bench/report_export.sh [BUILD_DIR]   (TAVREL_JOBS: build jobs, 3 by default;
# TAVREL_CONVERT_RUNS: timed conversions after one warm-up, 5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-bench}
RUNS=${TAVREL_CONVERT_RUNS:-5}

missing=()
command -v soffice >/dev/null 2>&1 || missing+=(libreoffice-calc-nogui)
[ -x /usr/bin/time ] || missing+=(time)
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${TAVREL_JOBS:-3}" --target tavrel_bench

# The CSV export beside its floor; then the PDF alone, so that its peak resident size is its own.
"$BUILD_DIR/bench/tavrel_bench" --benchmark_filter='BM_ReportExportCsvFloor|BM_ReportExport/csv'
"$BUILD_DIR/bench/tavrel_bench" --benchmark_filter='BM_ReportExport/pdf'

CSV="$BUILD_DIR/bench-data/daily_attendance-export.csv"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# ";" separated, double quotes, UTF-8, from the first line; a profile of its own for the runs.
CONVERT=(soffice "-env:UserInstallation=file://$WORK/profile" --headless "--infilter=CSV:59,34,76,1"
         --convert-to pdf --outdir "$WORK/out" "$CSV")
"${CONVERT[@]}" >/dev/null 2>&1  # warm-up: creates the profile
echo "LibreOffice $(soffice --version | head -1 | cut -d' ' -f2): $RUNS conversions of $(wc -c <"$CSV") CSV bytes"
for _ in $(seq "$RUNS"); do
  rm -rf "$WORK/out"
  /usr/bin/time -o "$WORK/time" -f "  %e s wall, %U s user, %M KB peak" "${CONVERT[@]}" >/dev/null 2>&1
  cat "$WORK/time"
done
PDF="$WORK/out/$(basename "${CSV%.csv}").pdf"
if command -v pdfinfo >/dev/null 2>&1; then
  echo "  $(pdfinfo "$PDF" | grep '^Pages:'), $(wc -c <"$PDF") bytes"
else
  echo "  $(wc -c <"$PDF") bytes"
fi
