#!/usr/bin/env bash
# Builds the programs, makes a demo suite folder (once) and starts the module on it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
SUITE=${ZEDUZIRI_DIR:-$HOME/zeduziri}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)" --target relcp relcp-viewer relcp-suite
if [ ! -e "$SUITE" ]; then
  # Log in as DEMO, password demo.
  "$BUILD/bin/relcp-suite" demo "$SUITE"
fi
exec "$BUILD/bin/relcp" --suite "$SUITE" "$@"
