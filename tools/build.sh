#!/usr/bin/env bash
# Configures and builds one build tree.
#   tools/build.sh <build-dir> [extra cmake arguments...] [-- targets...]
# Without targets everything the configuration enables is built.
# The fixed locations of the deliverables are pointed into the build tree, so
# the example host and the tests never touch the real bundle or the user's
# certificate store.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; shift
cmake_args=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift; targets=("$@"); break
  fi
  cmake_args+=("$1"); shift
done
mkdir -p "$build"
build="$(cd "$build" && pwd)"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORV_BUNDLE_DIR="$build/bundle" \
  -DMORV_VOLUMES_DIR="$build/store/Volumes" \
  -DMORV_HOME_DIR="$build/store/home" \
  -DMORV_TRUST_ANCHORS="$build/fixtures/ca/root.pem" \
  "${cmake_args[@]}" > "$build/cmake-configure.log" || { cat "$build/cmake-configure.log"; exit 1; }
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" -j "$(nproc)"
fi
