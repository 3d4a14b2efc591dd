#!/usr/bin/env bash
# Builds the test programs whose code runs on more than one thread with ThreadSanitizer (in
# build-tsan, apart from the usual test build) and runs them, one log per program.
# Optional and slow (a build of its own, tests several times slower): not part of scripts/test.sh.
#
#   bash scripts/tsan.sh                     every threaded test program
#   bash scripts/tsan.sh test_sim test_mount only these
#   ORRINEL_INDI_END_TO_END=1 bash scripts/tsan.sh   the INDI end-to-end run too (several minutes)
#
# What Qt and the libraries under it do among their own threads is ignored, see
# scripts/tsan-suppressions.txt for why; libindi stays checked. The INDI tests need root (a network
# namespace of their own) and skip otherwise. Logs: build-tsan/tsan-logs/<program>.log. The exit
# status is non-zero when a test failed or ThreadSanitizer reported anything.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-tsan"
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(test_platform test_sim test_mount test_guiding test_camera test_automation test_indi)
fi
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

# GCC's uninitialised-use analysis is confused by the instrumentation: that warning stays a warning.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -Wno-maybe-uninitialized" "-DCMAKE_C_FLAGS=-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread -DORRINEL_SANITIZE=OFF -DORRINEL_BENCH=OFF \
  "${launcher[@]}" >/dev/null || exit 1
nice -n 5 cmake --build "$build" --target "${programs[@]}" || exit 1

export QT_QPA_PLATFORM=offscreen
# exitcode=0: a report must not change a process's exit status (some tests check their children's);
# the reports are counted from the logs instead.
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 exitcode=0 suppressions=$here/scripts/tsan-suppressions.txt"
filter='-IndiEndToEnd*'
if [ "${ORRINEL_INDI_END_TO_END:-0}" = 1 ]; then filter='*'; fi
# ThreadSanitizer needs the classic address-space layout; newer kernels randomise too much for it.
norandom=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi

mkdir -p "$build/tsan-logs"
status=0
for p in "${programs[@]}"; do
  log="$build/tsan-logs/$p.log"
  "${norandom[@]}" "$build/bin/$p" --gtest_filter="$filter" >"$log" 2>&1
  rc=$?
  reports=$(grep -c '^WARNING: ThreadSanitizer' "$log")
  failed=$(grep -c '^\[  FAILED  \]' "$log")
  printf '%-16s exit %d, %d ThreadSanitizer report(s), %d failed test line(s): %s\n' "$p" "$rc" "$reports" "$failed" "$log"
  if [ "$rc" -ne 0 ] || [ "$reports" -ne 0 ]; then status=1; fi
done
exit $status
