#!/usr/bin/env bash
# Pictures of the drift-alignment assistant (the main window with its target beside the Drift
# Alignment window) and of the focus window, taken after a simulated run by their tests under
# Xvfb with real fonts. Run after scripts/test.sh has built build-test:
#   scripts/tool-screenshots.sh [DIR] [SCALE]     (defaults: docs/screenshots, 1)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(realpath -m "${1:-$here/docs/screenshots}")"
scale="${2:-1}"
mkdir -p "$dir"
export ORRINEL_SCREENSHOT_DIR="$dir" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$here/build-test/bin/test_tools" --gtest_filter='ToolWindowsOnSimulator.*'
echo "pictures in $dir"
