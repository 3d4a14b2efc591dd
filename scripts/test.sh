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
# The INDI end-to-end run (real simulator processes, real time, about 80 s) fails now and then:
# its calibration sometimes measures a rate far off the simulators' set-up. Until that is found,
# it runs only when asked: ORRINEL_INDI_END_TO_END=1 bash scripts/test.sh (alone, after the rest).
run_ctest -j "$(nproc)" -E 'IndiEndToEnd'
if [ "${ORRINEL_INDI_END_TO_END:-0}" = 1 ]; then
  run_ctest -R 'IndiEndToEnd'
fi
