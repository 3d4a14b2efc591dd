#!/usr/bin/env bash
# Builds Orrinel with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# One test:  ctest --test-dir build-test -R 'platform.ProfileFile'   (after a first run)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DORRINEL_SANITIZE=ON -DORRINEL_BENCH=OFF >/dev/null
cmake --build "$here/build-test"
export QT_QPA_PLATFORM=offscreen
run_ctest() { ctest --test-dir "$here/build-test" --output-on-failure --timeout 600 "$@"; }
if [ $# -gt 0 ]; then
  run_ctest -j "$(nproc)" "$@"
  exit
fi
# The INDI end-to-end run drives real simulator processes in real time: it runs alone, after the
# rest, so the other tests do not load the machine under it. Its automatic star search on the
# simulators' field can lock onto a neighbouring star on a busy machine; a failed attempt is shown
# in full and tried again, up to three attempts.
run_ctest -j "$(nproc)" -E 'IndiEndToEnd'
run_ctest -R 'IndiEndToEnd' --repeat until-pass:3
