#!/usr/bin/env bash
# Takes the README's picture of the guide window: starts Orrinel on the simulator under Xvfb,
# clicks Guide, "Lock on actual position" and the guide star like a user would, ticks "Write to
# file", lets it guide for a while and saves the guide window.
#
#   scripts/guide-screenshot.sh [SECONDS [OUT.png [SCALE]]]
#
# SECONDS of guiding (default 420: the graphs have wrapped once), OUT (default
# docs/screenshots/guide-window.png), SCALE a Qt scale factor (2 shows the high-DPI drawing).
# Needs xvfb, xdotool, x11-apps (xwd) and imagemagick; builds the program like scripts/run.sh.
# The click positions belong to the demo's star field and the main window's first size.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-420}"
out="${2:-$here/docs/screenshots/guide-window.png}"
scale="${3:-1}"
for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "guide-screenshot: needs $tool (apt-get install xvfb xdotool x11-apps imagemagick)" >&2; exit 1; }
done
convert=/usr/bin/convert
[ -x "$convert" ] || convert="$(command -v convert)"

cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORRINEL_TESTS=OFF >/dev/null
cmake --build "$here/build" --target orrinel orrinel_sim_plugin
home="$here/build/screenshot-home"
bash "$here/scripts/make-demo-home.sh" "$home" >/dev/null

display=":$((90 + RANDOM % 100))"
width=$((1600 * scale)); height=$((1000 * scale))
Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
sleep 2
QT_SCALE_FACTOR="$scale" "$here/build/bin/orrinel" --home "$home" >/dev/null 2>&1 &
app=$!
cleanup() { kill "$app" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT

s() { echo $(($1 * scale)); } # logical to screen pixels
window() { xdotool search --sync --onlyvisible --name "$1" | head -1; }
sleep 10                                     # camera and mount connect, the first frames arrive
main=$(window '^Orrinel')
xdotool mousemove --window "$main" "$(s 106)" "$(s 137)" click 1   # Guide
sleep 2
selection=$(window '^Selection$')
xdotool mousemove --window "$selection" "$(s 120)" "$(s 22)" click 1 # Lock on actual position
sleep 2
xdotool mousemove --window "$main" "$(s 862)" "$(s 522)" click 1   # the guide star
sleep 3
guide=$(window '^Guide$')
xdotool mousemove --window "$guide" "$(s 18)" "$(s 443)" click 1   # Write to file
sleep 2
xdotool type --delay 40 "$home/night.dat"
xdotool key Return
sleep "$seconds"
mkdir -p "$(dirname "$out")"
xwd -id "$guide" -silent | "$convert" xwd:- "$out"
echo "guide-screenshot: $out ($(($(wc -l < "$home/night.dat") - 1)) records in $home/night.dat)"
