#!/usr/bin/python3
"""Cipher throughput of the module against `openssl speed -evp` (CBC encryption
at 1 KiB and 64 KiB, and RC4), OpenSSL's default path and its integer-only path.

Ours runs through the numbered interface (ZRCrypt_Cipher_EncryptUpdate on a
running CBC operation; RC4 through the one-shot call, which sets up the key
on every call). SEED, DES, RC2 and RC4 live in OpenSSL's legacy provider.

Targets at 64 KiB: SEED-CBC and ARIA-128-CBC at least OpenSSL's default path
(plain C there too); AES-128-CBC at least 0.5 of OpenSSL's integer-only path
(its default path uses the AES instructions: the ratio is reported only).
"""
import benchlib

SIZES = [(1024, "1 KiB"), (65536, "64 KiB")]
LEGACY = ["-provider", "legacy", "-provider", "default"]

# (our name, OpenSSL's name, needs the legacy provider)
CIPHERS = [("AES-128-CBC", "aes-128-cbc", False), ("AES-192-CBC", "aes-192-cbc", False),
           ("AES-256-CBC", "aes-256-cbc", False), ("ARIA-128-CBC", "aria-128-cbc", False),
           ("ARIA-192-CBC", "aria-192-cbc", False), ("ARIA-256-CBC", "aria-256-cbc", False),
           ("SEED-CBC", "seed-cbc", True), ("DES-CBC", "des-cbc", True),
           ("3DES-CBC", "des-ede3-cbc", False), ("RC2-CBC", "rc2-cbc", True), ("RC4", "rc4", True)]

TARGETS = {"SEED-CBC": "target: ratio >= 1.0", "ARIA-128-CBC": "target: ratio >= 1.0",
           "AES-128-CBC": "target: int-only ratio >= 0.5", "RC4": "ours: key set-up per call"}


def evp(alg, size, legacy):
    """Row.openssl callable: MB/s of `openssl speed -evp alg` at one size."""
    def run(integer_only):
        args = (LEGACY if legacy else []) + ["-bytes", str(size), "-evp", alg]
        for line in benchlib.openssl_speed(args, integer_only):
            if line.startswith("+F:"):
                return float(line.split(":")[3]) / 1e6
        return None
    return run


rows = []
for name, ossl, legacy in CIPHERS:
    for size, size_text in SIZES:
        target = TARGETS.get(name) if size == 65536 or name == "RC4" else None
        rows.append(benchlib.Row("%s %s" % (name, size_text), "cipher/%s/%d" % (name, size),
                                 evp(ossl, size, legacy), target=target))

benchlib.compare("Cipher throughput", rows)
