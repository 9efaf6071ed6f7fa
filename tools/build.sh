#!/usr/bin/env bash
# Configures and builds one build tree.
#   tools/build.sh <build-dir> [extra cmake arguments...]
# The fixed locations of the deliverables are pointed into the build tree, so
# the example host and the tests never touch the real bundle or the user's
# certificate store.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"; shift
mkdir -p "$build"
build="$(cd "$build" && pwd)"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORV_BUNDLE_DIR="$build/bundle" \
  -DMORV_VOLUMES_DIR="$build/store/Volumes" \
  -DMORV_HOME_DIR="$build/store/home" \
  -DMORV_TRUST_ANCHORS="$build/fixtures/ca/root.pem" \
  "$@" > "$build/cmake-configure.log" || { cat "$build/cmake-configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)"
