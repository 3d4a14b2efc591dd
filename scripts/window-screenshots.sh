#!/usr/bin/env bash
# Pictures of the options dialog (every tab), the configurations window, the keypad, the splash,
# the about box, the image-saving format window and the camera timer, taken by their tests under Xvfb with real fonts. Run after scripts/test.sh
# has built build-test:
#   scripts/window-screenshots.sh [DIR] [SCALE]     (defaults: docs/screenshots, 1)
# SCALE 1.5 shows the windows as on a high-resolution screen at 150 %.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(realpath -m "${1:-$here/docs/screenshots}")"
scale="${2:-1}"
mkdir -p "$dir"
export ORRINEL_SCREENSHOT_DIR="$dir" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "
  '$here/build-test/bin/test_settings' --gtest_filter='OptionsWindowTest.*' &&
  '$here/build-test/bin/test_ui' --gtest_filter='Keypad.*:Splash.*:About.*' &&
  '$here/build-test/bin/test_imageview' --gtest_filter='SaveImagesWindow.*' &&
  '$here/build-test/bin/test_sequencer' --gtest_filter='CameraTimerWindow.*'"
echo "pictures in $dir"
