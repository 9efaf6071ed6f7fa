#!/usr/bin/python3
"""Hash throughput of the module against `openssl speed` (64 B, 1 KiB, 64 KiB).

Targets at 64 KiB: MD5, SHA-1, SHA-256, SHA-512 at least 0.8 of OpenSSL's
integer-only path; HAS-160 (which OpenSSL lacks) at least 0.9 of our SHA-1.
"""
import benchlib

SIZES = [(64, "64 B"), (1024, "1 KiB"), (65536, "64 KiB")]
ALGS = [("MD5", "md5"), ("SHA-1", "sha1"), ("SHA-224", "sha224"), ("SHA-256", "sha256"),
        ("SHA-384", "sha384"), ("SHA-512", "sha512"), ("HAS-160", None)]
TARGETS = {"MD5", "SHA-1", "SHA-256", "SHA-512"}

rows = []
for name, ossl in ALGS:
    for size, size_text in SIZES:
        bench = "hash/%s/%d" % (name, size)
        target = None
        if size == 65536 and name in TARGETS:
            target = "target: int-only ratio >= 0.8"
        if ossl is None:
            if size == 65536:
                target = "target >= 0.9"
            rows.append(benchlib.Row("%s %s" % (name, size_text), bench, None,
                                     reference="hash/SHA-1/%d" % size, target=target))
        else:
            rows.append(benchlib.Row("%s %s" % (name, size_text), bench, benchlib.evp(ossl, size),
                                     target=target))

benchlib.compare("Hash throughput", rows)
