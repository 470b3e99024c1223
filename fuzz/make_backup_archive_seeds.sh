#!/usr/bin/env bash
# Writes the seed archives of backup_archive_fuzz into fuzz/corpus/backup_archive: a sound archive
# in both end-record forms and a few hostile ones, built by the test fixtures (each seed is checked
# against its outcome on the way). Run it again after a schema change:
# bash fuzz/make_backup_archive_seeds.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-dev}
SEEDS=fuzz/corpus/backup_archive
mkdir -p "$SEEDS"
TAVREL_BACKUP_SEED_DIR="$(pwd)/$SEEDS" "$BUILD_DIR/tests/tavrel_unit_tests" \
  --gtest_filter='BackupFuzzSeeds.EachSeedGivesItsOutcome'
ls -l "$SEEDS"
