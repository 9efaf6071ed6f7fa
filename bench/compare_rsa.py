#!/usr/bin/python3
"""RSA of the module against `openssl speed rsa2048 rsa4096` and OpenSSL's key
generation, in one run, against OpenSSL's default path and its integer-only
path (OPENSSL_ia32cap=0:0).

Ours: signing and verification of a SHA-256 digest with a loaded key (what
`openssl speed` measures); the one-call operations on DER keys are shown for
information. Key generation: median time of one key, ours over several keys
of morv_bench's rsa/keygen, OpenSSL's over the same number of keys made with
python3-cryptography (which calls OpenSSL's generator) in one process.

Targets (RSA-2048): sign and verify at least as fast as OpenSSL's integer-only
path and within 2.5 times its default path's time; key generation within 3.0
times OpenSSL's median.
"""
import json
import os
import statistics
import subprocess
import sys

import benchlib

rows = []
for bits in (2048, 4096):
    target = "target: int ratio >= 1, default >= 0.4" if bits == 2048 else None
    rows.append(benchlib.Row("RSA-%d sign" % bits, "rsa/sign/%d" % bits, benchlib.rsa(bits, "sign"),
                             unit="op/s", target=target))
    rows.append(benchlib.Row("RSA-%d verify" % bits, "rsa/verify/%d" % bits,
                             benchlib.rsa(bits, "verify"), unit="op/s", target=target))
rows.append(benchlib.Row("RSA-2048 sign, DER key", "rsa/sign_der/2048", benchlib.rsa(2048, "sign"),
                         unit="op/s", target="one-call operation (key read each call)"))
rows.append(benchlib.Row("RSA-2048 verify, DER key", "rsa/verify_der/2048",
                         benchlib.rsa(2048, "verify"), unit="op/s",
                         target="one-call operation (key read each call)"))
benchlib.compare("RSA operations per second", rows)

KEYS = {2048: 15, 4096: 5}


def our_keygen(bits):
    out = subprocess.run([benchlib.BENCH, "--benchmark_filter=^rsa/keygen/%d(/|$)" % bits,
                          "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            return b["median_s"]
    sys.exit("compare_rsa: no rsa/keygen/%d" % bits)


OPENSSL_KEYGEN = """
import sys, time
from cryptography.hazmat.primitives.asymmetric import rsa
times = []
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter()
    rsa.generate_private_key(public_exponent=65537, key_size=int(sys.argv[1]))
    times.append(time.perf_counter() - t0)
times.sort()
print(times[len(times) // 2])
"""


def openssl_keygen(bits, integer_only):
    env = dict(os.environ)
    if integer_only:
        env["OPENSSL_ia32cap"] = "0:0"
    else:
        env.pop("OPENSSL_ia32cap", None)
    out = subprocess.run(["/usr/bin/python3", "-c", OPENSSL_KEYGEN, str(bits), str(KEYS[bits])],
                         check=True, capture_output=True, text=True, env=env).stdout
    return float(out)


print("\nRSA key generation, median seconds per key (%s)" % subprocess.run(
    ["openssl", "version"], capture_output=True, text=True).stdout.strip())
header = "%-14s %10s %10s %7s %14s %9s  %s" % ("case", "ours s", "OpenSSL s", "ratio",
                                              "OpenSSL int s", "ratio int", "note")
print(header)
print("-" * len(header))
for bits in (2048, 4096):
    mine = our_keygen(bits)
    default = openssl_keygen(bits, False)
    integer = openssl_keygen(bits, True)
    note = "target: ours / OpenSSL <= 3.0" if bits == 2048 else ""
    print("%-14s %10.4f %10.4f %7.2f %14.4f %9.2f  %s" % ("RSA-%d keygen" % bits, mine, default,
                                                           mine / default, integer, mine / integer,
                                                           note))
