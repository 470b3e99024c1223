#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in a build directory of their own and
# runs each for N seconds (default 60): bash scripts/fuzz.sh [SECONDS]; `--build-only` builds them and
# stops (the test run starts that early, at low priority, beside the window tests).
# Findings (crashes, sanitizer reports, timeouts) are kept in $BUILD_DIR/artifacts/<target>/ and
# fail the run. The corpus grows in $BUILD_DIR/corpus/<target>/, seeded from fuzz/corpus/<target>/.
# The targets are single-threaded: TAVREL_FUZZ_PARALLEL of them run at once (default: one per core,
# at most four, since each may take a few GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD_ONLY=false
if [ "${1:-}" = "--build-only" ]; then
  BUILD_ONLY=true
  shift
fi
SECONDS_PER_TARGET=${1:-${TAVREL_FUZZ_SECONDS:-60}}
BUILD_DIR=${TAVREL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
JOBS=${TAVREL_JOBS:-$(nproc)}
PARALLEL=${TAVREL_FUZZ_PARALLEL:-$(($(nproc) < 4 ? $(nproc) : 4))}
# Coverage instrumentation and the sanitizers, line tables for the reports, no more debug
# information than that; one optimisation level below the default keeps the build short.
SANITIZERS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
OPTIMISE="-O1 -gline-tables-only -DNDEBUG"

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is required (Debian packages clang and libclang-rt-14-dev; see scripts/setup-deps.sh)." >&2
    exit 1
  fi
done

mkdir -p "$BUILD_DIR"
# One build at a time in the folder: a run waits for a build started earlier to end.
exec 9>"$BUILD_DIR/.build-lock"
flock 9
generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$BUILD_DIR/Makefile" ]; then generator=(-G Ninja); fi
cmake "${generator[@]}" -S . -B "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_FUZZ=ON \
  -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF -DTAVREL_BUILD_SHELL=OFF -DTAVREL_UNITY=ON \
  -DCMAKE_C_FLAGS="$SANITIZERS" -DCMAKE_CXX_FLAGS="$SANITIZERS" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$OPTIMISE" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$OPTIMISE" >/dev/null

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
exec 9>&-
if [ "$BUILD_ONLY" = true ]; then exit 0; fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target's run; its log and a status file are kept for the summary below.
run_target() {
  local target=$1
  local corpus="$BUILD_DIR/corpus/$target"
  local artifacts="$BUILD_DIR/artifacts/$target"
  local seeds="$ROOT/fuzz/corpus/${target%_fuzz}"
  mkdir -p "$corpus" "$artifacts"
  local seed_args=()
  [ -d "$seeds" ] && seed_args+=("$seeds")
  local max_len=65536
  # A backup archive holds a whole database: its seeds and inputs go up to 1 MiB.
  [ "$target" = backup_archive_fuzz ] && max_len=1048576
  local status=0
  "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=25 -rss_limit_mb=4096 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seed_args[@]}" \
    >"$BUILD_DIR/$target.log" 2>&1 || status=$?
  echo "$status" >"$BUILD_DIR/$target.status"
}

echo "== ${#targets[@]} targets for ${SECONDS_PER_TARGET}s each, $PARALLEL at a time"
running=0
for target in "${targets[@]}"; do
  rm -f "$BUILD_DIR/$target.status"
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait || true

passed=0
failed=0
for target in "${targets[@]}"; do
  log="$BUILD_DIR/$target.log"
  status=$(cat "$BUILD_DIR/$target.status" 2>/dev/null || echo 1)
  echo "== $target"
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== $target FAILED (exit $status, log: $log, artifacts: $BUILD_DIR/artifacts/$target)"
    tail -n 40 "$log"
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+ *DONE' "$log" || true
done

echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
