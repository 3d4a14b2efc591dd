#!/usr/bin/env bash
# Builds Orrinel and starts it. Extra arguments go to the program, for example:
#   scripts/run.sh --quit-after 30
# With no display it runs on Qt's offscreen platform; message boxes then take their default
# answer and print their text on standard output.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORRINEL_TESTS=OFF >/dev/null
cmake --build "$here/build" --target orrinel all
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
demo="$here/build/demo-home"
if [ -x "$here/scripts/make-demo-home.sh" ]; then
  bash "$here/scripts/make-demo-home.sh" "$demo"
  exec "$here/build/bin/orrinel" --home "$demo" "$@"
fi
exec "$here/build/bin/orrinel" "$@"
