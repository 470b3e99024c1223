#!/usr/bin/env bash
# Installs what is missing, builds once with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every suite on that build. Any failure (or sanitizer finding) fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup-deps.sh

BUILD_DIR=${TAVREL_TEST_BUILD_DIR:-$ROOT/build-test}
JOBS=${TAVREL_JOBS:-$(nproc)}
WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON -DTAVREL_WERROR=$WERROR \
  -DTAVREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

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
}

run_suite "C++ unit and command tests" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

for suite in scripts/suites/*.sh; do
  [ -e "$suite" ] || continue
  run_suite "$(basename "$suite" .sh)" env TAVREL_BUILD_DIR="$BUILD_DIR" bash "$suite"
done

echo
echo "Total: $total_passed passed, $total_failed failed"
exit $status
