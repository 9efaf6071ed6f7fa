#!/usr/bin/python3
"""Cipher throughput of the module against `openssl speed -evp` (CBC at 1 KiB
and 64 KiB, encryption and decryption, and RC4), OpenSSL's default path and
its integer-only path.

Ours runs through the numbered interface (ZRCrypt_Cipher_EncryptUpdate /
_DecryptUpdate on a running CBC operation; RC4 through the one-shot call,
which sets up the key on every call). SEED, DES, RC2 and RC4 live in
OpenSSL's legacy provider.

Targets at 64 KiB, against OpenSSL's default path: AES-128-CBC encryption and
decryption at least 0.9 (with AES-NI where the processor has it); SEED-CBC
and ARIA-128-CBC stay at least 1.0 (plain C on both sides).
"""
import benchlib

SIZES = [(1024, "1 KiB"), (65536, "64 KiB")]

# (our name, OpenSSL's name, needs the legacy provider)
CIPHERS = [("AES-128-CBC", "aes-128-cbc", False), ("AES-192-CBC", "aes-192-cbc", False),
           ("AES-256-CBC", "aes-256-cbc", False), ("ARIA-128-CBC", "aria-128-cbc", False),
           ("ARIA-192-CBC", "aria-192-cbc", False), ("ARIA-256-CBC", "aria-256-cbc", False),
           ("SEED-CBC", "seed-cbc", True), ("DES-CBC", "des-cbc", True),
           ("3DES-CBC", "des-ede3-cbc", False), ("RC2-CBC", "rc2-cbc", True), ("RC4", "rc4", True)]

TARGETS = {"SEED-CBC": "target: ratio >= 1.0", "ARIA-128-CBC": "target: ratio >= 1.0",
           "AES-128-CBC": "target: ratio >= 0.9", "RC4": "ours: key set-up per call"}
GOALS = {"SEED-CBC": ("ratio", 1.0), "ARIA-128-CBC": ("ratio", 1.0), "AES-128-CBC": ("ratio", 0.9)}


def row(name, size, size_text, decrypt=False):
    ossl, legacy = {n: (o, l) for n, o, l in CIPHERS}[name]
    target = TARGETS.get(name) if size == 65536 or name == "RC4" else None
    what = " decrypt" if decrypt else ""
    bench = "cipher/%s%s/%d" % (name, "-decrypt" if decrypt else "", size)
    return benchlib.Row("%s%s %s" % (name, what, size_text), bench, benchlib.evp(ossl, size, decrypt, legacy),
                        target=target, goal=GOALS.get(name) if size == 65536 else None)


def headline():
    """The rows of bench/run_all.sh's table (64 KiB)."""
    return [row("AES-128-CBC", 65536, "64 KiB"), row("AES-128-CBC", 65536, "64 KiB", decrypt=True),
            row("SEED-CBC", 65536, "64 KiB"), row("ARIA-128-CBC", 65536, "64 KiB")]


if __name__ == "__main__":
    rows = []
    for name, _, _ in CIPHERS:
        for size, text in SIZES:
            rows.append(row(name, size, text))
            if name != "RC4":
                rows.append(row(name, size, text, decrypt=True))
    benchlib.compare("Cipher throughput", rows)
