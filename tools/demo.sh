#!/usr/bin/env bash
# Installs what the product needs, builds, lays out the sample certificate
# store and runs the example host: it loads libtiravenvz.so, sends the JSON
# commands of tools/example_host/commands.txt through Invoker and prints every
# reply.  The build tree is build-demo, with the tests and the benchmarks
# left out, and only the deliverables, the example host and the fixtures are
# built (tools/test.sh builds everything, in build).  Ninja compiles the
# sources of every subsystem at once, where make would wait for each library
# below to be archived first.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash tools/setup.sh product
build=build-demo
bash tools/build.sh "$build" -G Ninja -DMORV_BUILD_TESTS=OFF -DMORV_BUILD_BENCH=OFF \
  -- MORVModuleVZ tiravenvz vzClientAttach example_host fixtures
if [ -x tools/fixtures/install_store.sh ]; then
  bash tools/fixtures/install_store.sh "$build"
fi
# The symmetric-key export needs the server certificate's Base64 text.
server_cert="$(tr -d '\r\n' < "$build/fixtures/server/serverCert.b64")"
sed "s|@SERVERCERT@|$server_cert|g" tools/example_host/commands.txt > "$build/demo-commands.txt"
exec "$build/bin/example_host" "$build/lib/libtiravenvz.so" "$build/demo-commands.txt"
