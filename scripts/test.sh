#!/usr/bin/env bash
# Builds Orrinel with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# One test:  ctest --test-dir build-test -R 'platform.ProfileFile'   (after a first run)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DORRINEL_SANITIZE=ON -DORRINEL_BENCH=OFF >/dev/null
cmake --build "$here/build-test"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$here/build-test" --output-on-failure -j "$(nproc)" --timeout 600 "$@"
