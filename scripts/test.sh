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
# Every suite runs even when an earlier one fails; the run fails if any did.
run_suite() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    echo "== $name FAILED"
    status=1
  fi
}

run_suite "C++ unit and command tests" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

for suite in scripts/suites/*.sh; do
  [ -e "$suite" ] || continue
  run_suite "$(basename "$suite" .sh)" env TAVREL_BUILD_DIR="$BUILD_DIR" bash "$suite"
done

exit $status
