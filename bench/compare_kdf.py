#!/usr/bin/python3
"""Key derivation of the private-key unit against OpenSSL, in one run, against
OpenSSL's default path and its integer-only path (OPENSSL_ia32cap=0:0):

  PBKDF2-HMAC-SHA1 (PBKDF2_HMAC_SHA1, 32 octets of key and IV) against
  hashlib.pbkdf2_hmac, which runs OpenSSL's PKCS5_PBKDF2_HMAC;
  PBKDF1 with SHA-1 (PBKDF1, the seedCBCWithSHA1 form) against the same chain
  of SHA-1 digests through OpenSSL's EVP interface (bench/openssl_peer.c), as
  OpenSSL's own PBKDF1 runs it.

Figures are derivations per second of CPU time. 2,048 iterations is what
national key files use, 100,000 a common tool's count, 1,000,000 the cap on
what a key file may ask for (the longest a hostile file can stall a caller).

Targets (2,048 and 100,000 iterations, against OpenSSL's default path): ratio
at least 0.9 for both."""
import benchlib

HEADLINE = [2048, 100000]
COUNTS = [2048, 100000, 1000000]

# hashlib's side, timed in CPU time of its own process like ours.
HASHLIB = """
import hashlib, sys, time
c, seconds = int(sys.argv[1]), float(sys.argv[2])
n, start = 0, time.process_time()
while True:
    hashlib.pbkdf2_hmac('sha1', b'password', b'saltsalt', c, 32)
    n += 1
    elapsed = time.process_time() - start
    if elapsed >= seconds:
        break
print('derivations=%d per_s=%.3f' % (n, n / elapsed if elapsed > 0 else 0.0))
"""


def hashlib_pbkdf2(iterations, seconds=None):
    def once(integer_only):
        return benchlib.run_figures(
            ["/usr/bin/python3", "-c", HASHLIB, str(iterations), seconds or benchlib.OPENSSL_SECONDS],
            benchlib.openssl_env(integer_only))["per_s"]
    return once


def openssl_pbkdf1(iterations, seconds=None):
    def once(integer_only):
        return benchlib.peer(["pbkdf1", str(iterations), seconds or benchlib.OPENSSL_SECONDS], integer_only)["per_s"]
    return once


def rows(counts):
    out = []
    for c in counts:
        target = "target: ratio >= 0.9" if c in HEADLINE else "the cap"
        goal = ("ratio", 0.9) if c in HEADLINE else None
        out.append(benchlib.Row("PBKDF2-HMAC-SHA1 %d it." % c, "kdf/PBKDF2-HMAC-SHA1/%d" % c, hashlib_pbkdf2(c),
                                unit="op/s", target=target, goal=goal))
        out.append(benchlib.Row("PBKDF1-SHA1 %d it." % c, "kdf/PBKDF1-SHA1/%d" % c, openssl_pbkdf1(c),
                                unit="op/s", target=target, goal=goal))
    return out


def headline():
    """The rows of bench/run_all.sh's table."""
    return rows(HEADLINE)


if __name__ == "__main__":
    benchlib.compare("Key derivation", rows(COUNTS))
