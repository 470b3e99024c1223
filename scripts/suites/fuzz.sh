#!/usr/bin/env bash
# Runs every libFuzzer target for 60 seconds (its own clang build, not the sanitized test build).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/fuzz.sh "${TAVREL_FUZZ_SECONDS:-60}"
