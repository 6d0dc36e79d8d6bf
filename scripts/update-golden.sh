#!/usr/bin/env bash
# Rewrites the golden files of tests/golden from the programs as they are now.
# Only for a change meant to alter what the reports produce: review the diff.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake --build "$BUILD" --target test_golden relcp-suite relcp-viewer
RELCP_UPDATE_GOLDEN=1 QT_QPA_PLATFORM=offscreen "$BUILD/tests/test_golden"
git status --short tests/golden
