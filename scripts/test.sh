#!/usr/bin/env bash
# Installs what is missing, builds once with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every suite on that build. Any failure (or sanitizer finding) fails the run.
# Each step's wall time is printed at the end, so that a slow one shows in every run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

run_started=$(date +%s)
step_times=()
# Adds "<seconds> s  <step>" to the table printed at the end.
time_step() {
  local name=$1 started=$2
  step_times+=("$(printf '%6d s  %s' $(($(date +%s) - started)) "$name")")
}

started=$(date +%s)
bash scripts/setup-deps.sh
time_step "install" "$started"

BUILD_DIR=${TAVREL_TEST_BUILD_DIR:-$ROOT/build-test}
JOBS=${TAVREL_JOBS:-$(nproc)}
WERROR=OFF
DEBUG_FLAGS=${TAVREL_DEBUG_FLAGS:--g1}
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi

# The sources are compiled in batches, with line tables only for the sanitizers' reports (file
# and line in every frame) and one light optimisation that keeps the sanitized tests quick. The
# benchmarks are compiled too, never run here, so that they keep building.
generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$BUILD_DIR/Makefile" ]; then generator=(-G Ninja); fi
started=$(date +%s)
cmake "${generator[@]}" -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON -DTAVREL_WERROR=$WERROR \
  -DTAVREL_BUILD_BENCH=ON -DTAVREL_UNITY=ON -DCMAKE_CXX_FLAGS_DEBUG="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_DEBUG="$DEBUG_FLAGS" \
  >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
time_step "build (sanitized)" "$started"

# The fuzz targets have a clang build of their own: it starts now at the lowest priority and uses
# the time the suites below leave idle (the window tests mostly wait on the window); the fuzz suite
# takes it over (or waits for it) when its turn comes.
fuzz_build_log="$BUILD_DIR/fuzz-build.log"
(
  started=$(date +%s)
  nice -n 19 ionice -c 3 bash scripts/fuzz.sh --build-only >"$fuzz_build_log" 2>&1 || true
  echo $(($(date +%s) - started)) >"$fuzz_build_log.seconds"
) &
fuzz_build_pid=$!

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
total_passed=0
total_failed=0
# Every suite runs even when an earlier one fails; the run fails if any did.
# Each suite's output is kept so that its closing "N passed, N failed" line adds to the total.
run_suite() {
  local name=$1
  shift
  local started
  started=$(date +%s)
  local log
  log=$(mktemp)
  echo "== $name"
  if ! "$@" 2>&1 | tee "$log"; then
    echo "== $name FAILED"
    status=1
  fi
  local counts
  counts=$(grep -E '^([A-Za-z]+: )?[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true)
  if [ -z "$counts" ]; then
    # ctest: "100% tests passed, 0 tests failed out of 41"
    counts=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 |
      sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/' |
      awk '{ printf "%d passed, %d failed", $1 - $2, $2 }' || true)
  fi
  if [ -n "$counts" ]; then
    local p f
    p=$(echo "$counts" | sed -E 's/^([A-Za-z]+: )?([0-9]+) passed.*/\2/')
    f=$(echo "$counts" | sed -E 's/.* ([0-9]+) failed.*/\1/')
    total_passed=$((total_passed + p))
    total_failed=$((total_failed + f))
  elif [ $status -ne 0 ]; then
    total_failed=$((total_failed + 1))
  fi
  rm -f "$log"
  time_step "$name" "$started"
}

run_suite "C++ unit and command tests" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

for suite in scripts/suites/*.sh; do
  [ -e "$suite" ] || continue
  run_suite "$(basename "$suite" .sh)" env TAVREL_BUILD_DIR="$BUILD_DIR" bash "$suite"
done

wait "$fuzz_build_pid" || true
echo
echo "Wall time of each step:"
printf '%s\n' "${step_times[@]}"
if [ -s "$fuzz_build_log.seconds" ]; then
  printf '%6d s  %s\n' "$(cat "$fuzz_build_log.seconds")" "fuzz targets' build (low priority, beside the suites)"
fi
printf '%6d s  %s\n' $(($(date +%s) - run_started)) "whole run"
echo
echo "Total: $total_passed passed, $total_failed failed"
exit $status
