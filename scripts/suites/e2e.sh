#!/usr/bin/env bash
# The application as a person uses it: `tavrel-orvanta --automation` under Xvfb, driven by
# WebKitWebDriver through selenium-webdriver (tests/e2e/*.test.mjs, node's test runner).
# Ends with "N passed, N failed"; exits non-zero on any failure; leaves no process behind.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD_DIR=${TAVREL_BUILD_DIR:-$ROOT/build-test}
APP="$BUILD_DIR/tavrel-orvanta"

give_up() {
  echo "$1" >&2
  echo "0 passed, 1 failed"
  exit 1
}

[ -x "$APP" ] || give_up "The desktop application is not built: $APP"
command -v WebKitWebDriver >/dev/null || give_up "WebKitWebDriver is missing (package webkit2gtk-driver)."
command -v Xvfb >/dev/null || give_up "Xvfb is missing (package xvfb)."
command -v xwininfo >/dev/null || give_up "xwininfo is missing (package x11-utils)."
if [ ! -d frontend/node_modules/selenium-webdriver ] || [ ! -d frontend/node_modules/axe-core ]; then
  (cd frontend && npm ci --no-audit --no-fund) || give_up "npm ci failed in frontend/."
fi

# The test files run TAVREL_E2E_JOBS at a time (default two, which a two-core machine holds: the
# tests mostly wait on the window), each worker with an X server of its own. The whole run is
# bounded (TAVREL_E2E_TIMEOUT seconds), with room for a slow two-core machine.
jobs=${TAVREL_E2E_JOBS:-2}
report=$(mktemp)
trap 'rm -f "$report"' EXIT
TAVREL_BUILD_DIR="$BUILD_DIR" timeout "${TAVREL_E2E_TIMEOUT:-3600}" \
  node tests/e2e/run_files.mjs --jobs "$jobs" tests/e2e/*.test.mjs | tee "$report"
status=${PIPESTATUS[0]}

counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$report" | tail -1)
passed=$(echo "$counts" | sed -nE 's/^([0-9]+) passed.*/\1/p')
failed=$(echo "$counts" | sed -nE 's/.* ([0-9]+) failed$/\1/p')
passed=${passed:-0}
failed=${failed:-0}
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi

# Nothing the suite started may outlive it (checked, never killed by name).
leftover=$(pgrep -f -- "^$APP( |$)" || true)
if [ -n "$leftover" ]; then
  echo "Application processes left behind: $leftover" >&2
  failed=$((failed + 1))
fi

echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
