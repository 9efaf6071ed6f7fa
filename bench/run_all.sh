#!/usr/bin/env bash
# Runs every comparison script of bench/ (compare_*.py) against OpenSSL.
# Build first: bash tools/build.sh build   (or set MORV_BUILD to a build folder)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
status=0
for script in "$here"/compare_*.py; do
  echo "== $(basename "$script")"
  /usr/bin/python3 "$script" || status=1
done
exit $status
