#!/usr/bin/python3
"""Certificate decode + free: our asn1Decode of a Certificate and asn1FreePDU
(bench/cert_decode.cpp) beside OpenSSL's d2i_X509 + X509_free
(bench/openssl_peer.c, for reference: it also builds a key object), in time
per certificate and heap allocations per certificate, over two sets:

  fixture      the fixture certificates (personal certificates of every user,
               key-management certificates, the authorities, the server)
  OpenSSL-made bench/certs/*.der (RSA 2048 and 4096, many extensions; made
               once by bench/certs/make_certs.sh)

Target: at least twice as fast as our own figure before the codec took its
blocks from an arena. On this shared machine the times alone moved by a
factor of 1.7 with the load (2.85 to 5.15 us per fixture certificate, CPU
time) while the ratio to d2i_X509, measured round by round, stayed within
38-43 (fixture) and 33-35 (OpenSSL-made); so the target is set on that ratio:
twice the figures of 2026-12-12 (38 and 33.5, with 62.1 and 70.6 allocations
per certificate).
"""
import glob
import os

import benchlib

SECONDS = os.environ.get("CERT_SECONDS", "0.5")


def fixture_certificates():
    fixtures = os.path.join(benchlib.BUILD, "fixtures")
    files = sorted(glob.glob(os.path.join(fixtures, "users", "*", "*Cert.der")) +
                   glob.glob(os.path.join(fixtures, "ca", "*.der")) +
                   [os.path.join(fixtures, "server", "serverCert.der")])
    if len(files) < 10:
        raise SystemExit("compare_certs: no fixture certificates in %s (build first)" % fixtures)
    return files


def openssl_certificates():
    return sorted(glob.glob(os.path.join(benchlib.HERE, "certs", "*.der")))


# Twice the ratio to d2i_X509 before the arena, by set.
TARGETS = {"fixture": 2 * 38.0, "OpenSSL-made": 2 * 33.5}


def rows():
    result = []
    for name, files in (("fixture", fixture_certificates()), ("OpenSSL-made", openssl_certificates())):
        target = "target: ratio >= %.0f" % TARGETS[name]
        last = {}

        def mine(files=files, last=last):
            f = benchlib.run_figures([benchlib.need(os.path.join(benchlib.BIN, "cert_decode")), SECONDS] + files)
            last["ours"] = f
            return f["ns_per_cert"] / 1000.0

        def theirs(integer_only, files=files, last=last):
            f = benchlib.peer(["certs", SECONDS] + files, integer_only)
            last["openssl"] = f
            return f["ns_per_cert"] / 1000.0

        def note(last=last):
            o, t = last.get("ours", {}), last.get("openssl", {})
            return "allocations/cert ours %s, d2i_X509 %s" % (
                benchlib.fmt(o.get("allocations_per_cert")), benchlib.fmt(t.get("allocations_per_cert")))

        result.append(benchlib.Row("cert decode+free, %s (%d)" % (name, len(files)), mine, theirs,
                                   unit="us/cert", target=target, note=note,
                                   goal=("ratio", TARGETS[name])))
    return result


if __name__ == "__main__":
    benchlib.compare("Certificate decode + free", rows())
