#!/usr/bin/python3
"""The certificate service's commands through the bridge (selectCertificate,
generateSignatureData; median of many runs after the first load), beside the
RSA-2048 signature of the crypto module with a loaded key, in one run.

Then both signing commands over a large source (COMMAND_LARGE_MB, default
50 MB of random printable text) through the bridge, each call in a process of
its own: wall and CPU time of the call and peak resident memory beyond what
the host held with its request built, beside `openssl cms -sign -binary
-nodetach` (and `openssl dgst -sign`) on the same file, key and certificate,
whole process, alternating over COMMAND_LARGE_ROUNDS rounds (default 3;
medians).  The ratio is of CPU times, as in the other tables.

Targets: a signature command under 3 ms on this machine; over the large
source generateSignatureData at most 150 MB and generatePKCS7SignedData at
most 300 MB beyond the request, and the latter at most twice OpenSSL's time.
The store must be laid out for the build (tools/fixtures/install_store.sh
<build>).
"""
import json
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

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


# Large sources.
mb = int(os.environ.get("COMMAND_LARGE_MB", "50"))
rounds = int(os.environ.get("COMMAND_LARGE_ROUNDS", "3"))
fixtures = os.path.join(benchlib.BUILD, "fixtures")
cert = os.path.join(fixtures, "users", "u01", "signCert.pem")
key = os.path.join(fixtures, "keys", "u01.pem")
# JSON-safe printable text, so that the request carries the file's bytes as
# they are and OpenSSL signs the very same bytes.
alphabet = bytes(c for c in range(0x20, 0x7F) if c not in b'"\\')
with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "source.txt")
    rng = random.Random(36)
    with open(source, "wb") as f:
        f.write(bytes(rng.choice(alphabet) for _ in range(1 << 16)) * (mb * 16))

    def ours(command):
        r = subprocess.run([tool, bridge, "npki-u01-Pw!", "large", command, source], check=True,
                           capture_output=True, text=True).stdout
        for line in r.splitlines():
            name, *fields = line.split() or [""]
            # The core writes its own "generatePKCS7SignedData call" line.
            if name == command and fields and all("=" in x for x in fields):
                f = benchlib.figures(line)
                return f["ms"], f["cpu_ms"], f["rss_mb"]
        sys.exit("compare_commands: no figure for %s" % command)

    def openssl(args):
        # The child's CPU time, as the figures of benchlib, and its wall time.
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        subprocess.run(["openssl"] + args, check=True, stdout=subprocess.DEVNULL)
        wall = (time.perf_counter() - t0) * 1000.0
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000.0
        return wall, cpu

    cms = ["cms", "-sign", "-binary", "-nodetach", "-md", "sha256", "-in", source, "-signer", cert, "-inkey", key,
           "-outform", "PEM", "-out", os.devnull]
    dgst = ["dgst", "-sha256", "-sign", key, "-out", os.devnull, source]
    figures = {"generateSignatureData": [], "generatePKCS7SignedData": [], "cms": [], "dgst": []}
    for _ in range(rounds):
        figures["generateSignatureData"].append(ours("generateSignatureData"))
        figures["dgst"].append(openssl(dgst))
        figures["generatePKCS7SignedData"].append(ours("generatePKCS7SignedData"))
        figures["cms"].append(openssl(cms))


def med(name, field):
    return benchlib.median([f[field] for f in figures[name]])


print()
print("%d MB source, through the bridge; each figure the median of %d rounds" % (mb, rounds))
print("%-26s %9s %9s %10s %12s %12s %8s" % ("command", "wall ms", "CPU ms", "MB beyond", "OpenSSL wall",
                                            "OpenSSL CPU", "CPU x"))
rows = (("generateSignatureData", "dgst"), ("generatePKCS7SignedData", "cms"))
for name, peer in rows:
    print("%-26s %9.0f %9.0f %10.0f %12.0f %12.0f %8.2f" % (
        name, med(name, 0), med(name, 1), med(name, 2), med(peer, 0), med(peer, 1), med(name, 1) / med(peer, 1)))
print("(OpenSSL: dgst -sha256 -sign and cms -sign -binary -nodetach, whole process;")
print(" MB beyond: peak resident memory beyond the host's own request; CPU x: ours / OpenSSL)")
sig_mb, p7_mb = med("generateSignatureData", 2), med("generatePKCS7SignedData", 2)
p7_x = med("generatePKCS7SignedData", 1) / med("cms", 1)
print("target: generateSignatureData at most 150 MB: %s" % ("met" if sig_mb <= 150 else "NOT met"))
print("target: generatePKCS7SignedData at most 300 MB: %s" % ("met" if p7_mb <= 300 else "NOT met"))
print("target: generatePKCS7SignedData at most 2x openssl cms -sign: %s" % ("met" if p7_x <= 2 else "NOT met"))
