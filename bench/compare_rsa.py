#!/usr/bin/python3
"""RSA of the module against `openssl speed rsa2048 rsa4096` and OpenSSL's key
generation (bench/openssl_peer.c), in one run, against OpenSSL's default path
and its integer-only path (OPENSSL_ia32cap=0:0).

Ours: signing and verification of a SHA-256 digest with a loaded key (what
`openssl speed` measures); the one-call operations on DER keys are shown for
information. Key generation: the median time of one key over the keys of a
round (morv_bench's rsa/keygen against openssl_peer's keygen), medians of the
rounds.

Targets (RSA-2048, against OpenSSL's default path): signing at least 0.8,
verification at least 1.0; key generation is reported.
"""
import benchlib

# Keys per round: morv_bench's rsa/keygen/<bits> runs this many iterations.
KEYS = {2048: 15, 4096: 5}


def keygen_row(bits):
    def mine():
        runs = benchlib.gbench("rsa/keygen/%d(/.*)?" % bits)
        return runs[0]["median_s"] * 1000.0

    def theirs(integer_only):
        return benchlib.peer(["keygen", str(bits), str(KEYS[bits])], integer_only)["median_s"] * 1000.0

    return benchlib.Row("RSA-%d key generation" % bits, mine, theirs, unit="ms/key",
                        target="median of %d keys a round" % KEYS[bits])


def sign_verify(bits):
    sign_target = "target: ratio >= 0.8" if bits == 2048 else None
    verify_target = "target: ratio >= 1.0" if bits == 2048 else None
    return [benchlib.Row("RSA-%d sign" % bits, "rsa/sign/%d" % bits, benchlib.rsa(bits, "sign"),
                         unit="op/s", target=sign_target, goal=("ratio", 0.8) if sign_target else None),
            benchlib.Row("RSA-%d verify" % bits, "rsa/verify/%d" % bits, benchlib.rsa(bits, "verify"),
                         unit="op/s", target=verify_target, goal=("ratio", 1.0) if verify_target else None)]


def headline():
    """The rows of bench/run_all.sh's table."""
    return sign_verify(2048) + [keygen_row(2048)]


if __name__ == "__main__":
    rows = sign_verify(2048) + sign_verify(4096)
    rows.append(benchlib.Row("RSA-2048 sign, DER key", "rsa/sign_der/2048", benchlib.rsa(2048, "sign"),
                             unit="op/s", target="one-call operation (key read each call)"))
    rows.append(benchlib.Row("RSA-2048 verify, DER key", "rsa/verify_der/2048", benchlib.rsa(2048, "verify"),
                             unit="op/s", target="one-call operation (key read each call)"))
    rows += [keygen_row(2048), keygen_row(4096)]
    benchlib.compare("RSA", rows)
