#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite twice: once
# on the normal build and once on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (tests labelled 'slow' are left out there).
# Exits non-zero if anything fails.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
jobs="$(nproc)"

bash tools/setup.sh || { echo "setup failed"; exit 1; }

status=0
summary=()

run_suite() {  # <name> <build-dir> <ctest args...>
  local name="$1" dir="$2"; shift 2
  if ! bash tools/build.sh "$dir" "${BUILD_ARGS[@]}"; then
    summary+=("$name: BUILD FAILED"); status=1; return
  fi
  if (cd "$dir" && ctest --output-on-failure --timeout 600 -j "$jobs" "$@"); then
    summary+=("$name: all tests passed")
  else
    summary+=("$name: TESTS FAILED"); status=1
  fi
}

BUILD_ARGS=(-DMORV_BUILD_BENCH=ON)
run_suite "main build" build
BUILD_ARGS=(-DMORV_SANITIZE=ON -DMORV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "sanitizer build (ASan+UBSan)" build-asan -LE slow

echo
echo "==================== test summary ===================="
for line in "${summary[@]}"; do echo "  $line"; done
if [ $status -eq 0 ]; then echo "  PASS"; else echo "  FAIL"; fi
exit $status
