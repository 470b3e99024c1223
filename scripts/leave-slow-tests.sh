#!/usr/bin/env bash
# The slow tier of the leave decision tests: the approval of a one-year request and the
# cancellation of another, killed (SIGKILL) at every write of a database file and at random
# instants (60 during the approval, 20 during the cancellation), each followed by a start that
# must find the decision whole or absent; and a disk read failing (EIO) at each read, one at a time,
# of an approval, a cancellation, the day board's fill and the employee and contract writes, each
# answered as it was stored. A few minutes, so not part of the regular run (CI runs a few kills of
# each and a sample of the reads). The work folders go to a memory file system when there is one
# (TMPDIR wins when set).
# Usage: bash scripts/leave-slow-tests.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-dev}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
TAVREL_SLOW_TESTS=1 "$BUILD_DIR/tests/tavrel_unit_tests" --gtest_filter='LeaveDecisionCrashes.*:*.EachFailingRead*'
