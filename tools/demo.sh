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
# The symmetric-key export needs the server certificate's Base64 text.
server_cert="$(tr -d '\r\n' < build/fixtures/server/serverCert.b64)"
sed "s|@SERVERCERT@|$server_cert|g" tools/example_host/commands.txt > build/demo-commands.txt
exec build/bin/example_host build/lib/libtiravenvz.so build/demo-commands.txt
