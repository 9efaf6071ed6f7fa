#!/usr/bin/python3
"""The certificate service's commands through the bridge (selectCertificate,
generateSignatureData; median of many runs after the first load), beside the
RSA-2048 signature of the crypto module with a loaded key, in one run.

Target: a signature command under 3 ms on this machine.  The store must be
laid out for the build (tools/fixtures/install_store.sh <build>).
"""
import json
import os
import subprocess
import sys

import benchlib

tool = os.path.join(benchlib.BUILD, "bin", "commands_bench")
bridge = os.path.join(benchlib.BUILD, "lib", "libtiravenvz.so")
if not os.path.exists(tool):
    sys.exit("compare_commands: %s not found; build first" % tool)
subprocess.run(["bash", os.path.join(benchlib.ROOT, "tools", "fixtures", "install_store.sh"), benchlib.BUILD],
               check=True, stdout=subprocess.DEVNULL)
out = subprocess.run([tool, bridge, "npki-u01-Pw!", os.environ.get("COMMAND_RUNS", "200")], check=True,
                     capture_output=True, text=True).stdout
figures = {}
for line in out.splitlines():
    # The core and the bridge also write their own lines to standard output.
    name, *fields = line.split() or [""]
    if name in ("selectCertificate", "generateSignatureData"):
        figures[name] = dict(f.split("=") for f in fields)

rsa = subprocess.run([benchlib.BENCH, "--benchmark_filter=^rsa/sign/2048$", "--benchmark_format=json",
                      "--benchmark_min_time=%s" % benchlib.MIN_TIME], check=True, capture_output=True,
                     text=True).stdout
sign_ms = 1000.0 / json.loads(rsa)["benchmarks"][0]["items_per_second"]

print("%-38s %12s %12s" % ("command (through the bridge)", "median ms", "min ms"))
for name in ("selectCertificate", "generateSignatureData"):
    f = figures[name]
    print("%-38s %12s %12s" % (name, f["median_ms"], f["min_ms"]))
print("%-38s %12.3f" % ("RSA-2048 sign, loaded key (crypto)", sign_ms))
median = float(figures["generateSignatureData"]["median_ms"])
print("target: generateSignatureData under 3 ms: %s" % ("met" if median < 3.0 else "NOT met"))
