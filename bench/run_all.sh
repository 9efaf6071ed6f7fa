#!/usr/bin/env bash
# Prints one table of our figures against OpenSSL's default path and its
# integer-only path (bench/table.py); with --all, also every comparison
# script of bench/ (compare_*.py) in full.
# Build first: bash tools/build.sh build   (or set MORV_BUILD to a build folder)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 "$here/table.py"
status=0
if [ "${1:-}" = "--all" ]; then
  for script in "$here"/compare_*.py; do
    echo "== $(basename "$script")"
    /usr/bin/python3 "$script" || status=1
  done
fi
exit $status
