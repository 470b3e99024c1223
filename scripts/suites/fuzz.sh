#!/usr/bin/env bash
# Runs every libFuzzer target for a short sample (20 seconds each by default; its own clang build,
# not the sanitized test build). Long runs: bash scripts/fuzz.sh SECONDS.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/fuzz.sh "${TAVREL_FUZZ_SECONDS:-20}"
