#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in a build directory of their own and
# runs each for N seconds (default 60): bash scripts/fuzz.sh [SECONDS]
# Findings (crashes, sanitizer reports, timeouts) are kept in $BUILD_DIR/artifacts/<target>/ and
# fail the run. The corpus grows in $BUILD_DIR/corpus/<target>/, seeded from fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

SECONDS_PER_TARGET=${1:-${TAVREL_FUZZ_SECONDS:-60}}
BUILD_DIR=${TAVREL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
JOBS=${TAVREL_JOBS:-4}
SANITIZERS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is required (Debian packages clang and libclang-rt-14-dev; see scripts/setup-deps.sh)." >&2
    exit 1
  fi
done

cmake -S . -B "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_FUZZ=ON \
  -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF -DTAVREL_BUILD_SHELL=OFF \
  -DCMAKE_C_FLAGS="$SANITIZERS" -DCMAKE_CXX_FLAGS="$SANITIZERS" >/dev/null

targets=()
for source in fuzz/*_fuzz.cpp; do
  [ -e "$source" ] || continue
  targets+=("$(basename "$source" .cpp)")
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "No fuzz targets."
  echo "0 passed, 0 failed"
  exit 0
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

passed=0
failed=0
for target in "${targets[@]}"; do
  corpus="$BUILD_DIR/corpus/$target"
  artifacts="$BUILD_DIR/artifacts/$target"
  seeds="$ROOT/fuzz/corpus/${target%_fuzz}"
  mkdir -p "$corpus" "$artifacts"
  seed_args=()
  [ -d "$seeds" ] && seed_args+=("$seeds")
  echo "== $target for ${SECONDS_PER_TARGET}s"
  log="$BUILD_DIR/$target.log"
  max_len=65536
  # A backup archive holds a whole database: its seeds and inputs go up to 1 MiB.
  [ "$target" = backup_archive_fuzz ] && max_len=1048576
  if "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=25 -rss_limit_mb=4096 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seed_args[@]}" >"$log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== $target FAILED (log: $log, artifacts: $artifacts)"
    tail -n 40 "$log"
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+ *DONE' "$log" || true
done

echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
