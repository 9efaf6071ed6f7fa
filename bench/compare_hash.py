#!/usr/bin/python3
"""Hash throughput of the module against `openssl speed` (64 B, 1 KiB, 64 KiB).

Targets at 64 KiB, against OpenSSL's default path: SHA-256 and SHA-1 at least
0.9 (with the SHA instructions where the processor has them); SHA-512 at
least 0.9 (with AVX-512 message schedules where the processor has them); MD5
at least 0.9 if the portable code reaches it; HAS-160 (which OpenSSL lacks) is
set beside our SHA-1.
"""
import benchlib

SIZES = [(64, "64 B"), (1024, "1 KiB"), (65536, "64 KiB")]
ALGS = [("MD5", "md5"), ("SHA-1", "sha1"), ("SHA-224", "sha224"), ("SHA-256", "sha256"),
        ("SHA-384", "sha384"), ("SHA-512", "sha512"), ("HAS-160", None)]
TARGETS = {"SHA-256": "target: ratio >= 0.9", "SHA-1": "target: ratio >= 0.9",
           "SHA-512": "target: ratio >= 0.9", "MD5": "target: ratio >= 0.9 (portable)",
           "HAS-160": "ours only"}


def row(name, size, size_text):
    ossl = dict(ALGS)[name]
    target = TARGETS.get(name) if size == 65536 else None
    bench = "hash/%s/%d" % (name, size)
    if ossl is None:
        return benchlib.Row("%s %s" % (name, size_text), bench, None, reference="hash/SHA-1/%d" % size,
                            target=target)
    return benchlib.Row("%s %s" % (name, size_text), bench, benchlib.evp(ossl, size), target=target,
                        goal=("ratio", 0.9) if target else None)


def headline():
    """The rows of bench/run_all.sh's table (64 KiB)."""
    return [row(name, 65536, "64 KiB") for name in ("SHA-256", "SHA-1", "SHA-512", "MD5", "HAS-160")]


if __name__ == "__main__":
    benchlib.compare("Hash throughput",
                     [row(name, size, text) for name, _ in ALGS for size, text in SIZES])
