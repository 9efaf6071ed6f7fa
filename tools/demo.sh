#!/usr/bin/env bash
# Installs what is needed, builds, lays out the sample certificate store and
# runs the example host: it loads libtiravenvz.so, sends the JSON commands of
# tools/example_host/commands.txt through Invoker and prints every reply.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/setup.sh
bash tools/build.sh build
if [ -x tools/fixtures/install_store.sh ]; then
  bash tools/fixtures/install_store.sh build
fi
exec build/bin/example_host build/lib/libtiravenvz.so tools/example_host/commands.txt
