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
# The INDI end-to-end test guides in real time against real simulator processes (about 4 min):
# it runs alone after the rest, so the parallel tests do not share its two cores.
run_ctest -j "$(nproc)" -E 'IndiEndToEnd'
run_ctest -R 'IndiEndToEnd'
