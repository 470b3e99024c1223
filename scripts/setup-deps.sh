#!/usr/bin/env bash
# Installs what the build, the tests and the window need on Debian 12.
# Idempotent: asks apt only for what is missing, and runs `apt-get update` at most once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libsqlite3-dev sqlite3
  nlohmann-json3-dev
  libsodium-dev libargon2-dev
  libicu-dev
  libhowardhinnant-date-dev tzdata
  libzip-dev libpugixml-dev libexpat1-dev zlib1g-dev libcsv-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  webkit2gtk-driver xvfb xauth x11-utils libxtst-dev
  fonts-noto-core fonts-noto-color-emoji
  clang libclang-rt-14-dev
  libssl-dev unzip python3
  poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Node.js comes from the machine, never from apt (Debian's is too old for Vite).
if ! command -v node >/dev/null 2>&1; then
  echo "Node.js 20.19 or newer is required (not found). Install it, then run this again." >&2
  exit 1
fi
node_version=$(node -p 'process.versions.node')
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "Node.js 20.19 or newer is required (found $node_version)." >&2
  exit 1
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is required beside Node.js (not found)." >&2
  exit 1
fi

if [ -f frontend/package-lock.json ]; then
  if [ ! -d frontend/node_modules ] || [ frontend/package-lock.json -nt frontend/node_modules/.package-lock.json ]; then
    (cd frontend && npm ci --no-audit --no-fund)
  fi
fi
