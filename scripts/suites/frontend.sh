#!/usr/bin/env bash
# Front-end checks: type check and lint, then the vitest logic tests. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../../frontend"

if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund || { echo "0 passed, 1 failed"; exit 1; }
fi

failed_steps=0
if ! npm run --silent typecheck; then
  echo "Type check failed."
  failed_steps=1
fi
if ! npm run --silent lint; then
  echo "Lint failed."
  failed_steps=$((failed_steps + 1))
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
npx vitest run --reporter=default --reporter=json --outputFile.json="$report"
vitest_status=$?

passed=0
failed=0
if [ -s "$report" ]; then
  read -r passed failed < <(node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    console.log(`${r.numPassedTests ?? 0} ${(r.numFailedTests ?? 0) + (r.numRuntimeErrorTestSuites ?? 0)}`);
  ' "$report")
fi
if [ "$vitest_status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
failed=$((failed + failed_steps))

echo "${passed} passed, ${failed} failed"
[ "$vitest_status" -eq 0 ] && [ "$failed_steps" -eq 0 ]
