#!/usr/bin/env bash
# The slow tier of the backup tests (archives of 65,535 members, 512 MiB sparse managed files, a
# restore killed or failed at every file operation and killed at 50 random instants): minutes each,
# so not part of the regular run. Every staged file is flushed to disk, so the
# work folders go to a memory file system when there is one (TMPDIR wins when set).
# Usage: bash scripts/backup-slow-tests.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-dev}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
TAVREL_SLOW_TESTS=1 "$BUILD_DIR/tests/tavrel_unit_tests" --gtest_filter='BackupSlowTier.*:RestoreCrashes.*:RestoreFaults.*'
