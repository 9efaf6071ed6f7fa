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
blocks from an arena: on 2026-12-12 (AMD EPYC, 8 cores, load average about
30, CPU time) 2.85 us per fixture certificate and 3.57 us per OpenSSL-made
one, with 62.1 and 70.6 allocations per certificate.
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


# Half of the figures before (us per certificate), by set.
TARGETS = {"fixture": 2.85 / 2, "OpenSSL-made": 3.57 / 2}


def rows():
    result = []
    for name, files in (("fixture", fixture_certificates()), ("OpenSSL-made", openssl_certificates())):
        target = "target: ours <= %.2f us" % TARGETS[name]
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
                                   goal=("at most", TARGETS[name])))
    return result


if __name__ == "__main__":
    benchlib.compare("Certificate decode + free", rows())
