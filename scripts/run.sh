#!/usr/bin/env bash
# Installs what is missing, builds a release and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

BUILD_DIR=${TAVREL_RELEASE_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

if [ -x "$BUILD_DIR/tavrel-orvanta" ]; then
  exec "$BUILD_DIR/tavrel-orvanta" "$@"
fi
echo "The desktop application is not built yet; the headless driver is at $BUILD_DIR/tavrel-ipc." >&2
exit 1
