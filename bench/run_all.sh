#!/usr/bin/env bash
# Prints one table of our figures against OpenSSL's default path and its
# integer-only path (bench/table.py; see bench/README.md).
#   bench/run_all.sh            every headline case
#   bench/run_all.sh SHA AES    only the rows whose label contains SHA or AES
#   bench/run_all.sh --all      the table, then every compare_*.py in full
# Build first: bash tools/build.sh build   (or set MORV_BUILD to a build folder)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ "${1:-}" = "--all" ]; then
  status=0
  /usr/bin/python3 "$here/table.py" || status=1
  for script in "$here"/compare_*.py; do
    echo "== $(basename "$script")"
    /usr/bin/python3 "$script" || status=1
  done
  exit $status
fi
exec /usr/bin/python3 "$here/table.py" "$@"
