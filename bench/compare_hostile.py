#!/usr/bin/python3
"""Hostile inputs (bench/hostile_certs.py and bench/hostile_messages.py, made
afresh in a temporary folder): our certificate details, name comparisons,
trust-list hashes and signed-message reading (bench/cert_hostile.cpp) beside
OpenSSL's counterparts (bench/openssl_peer.c), in ms per call.

  cert details        ASN_Cert_GetCertInfo, decoding included, against
                      d2i_X509 + X509_print_ex + X509_free
  self-signed test    ASN_Cert_IsSelfSigned on a decoded certificate against
                      X509_self_signed (OpenSSL prepares its canonical names
                      while decoding, so its comparison is a memcmp)
  dnCMP               ASN_dnCMP of subject and issuer against X509_NAME_cmp
  trust-list hashes   ASN_CTL_GetHashList, the list released, against the
                      list decoded by a template and its hashes copied
  signed attributes   ASN_CMS_SignedData_Process_Init (which refuses signed
                      attributes over 64 KiB) against d2i_CMS_ContentInfo +
                      CMS_verify, which reads and verifies the message
  large messages      BVAPI_CSP_VerifySignedData (the message read whole,
                      verified and released) against d2i_CMS_ContentInfo +
                      CMS_ContentInfo_free of the same bytes: unsigned
                      attributes of 5 and 15 million NULLs (10 MB, 30 MB),
                      30,000 and 100,000 certificates

Targets: details of any certificate up to 1 MB in under 10 ms (the row of the
whole set shows the slowest), the 6,000-attribute RDN compared in under 50 ms,
the 250,000 hashes of a 1 MB trust list in under 100 ms, the 961 KB message
refused in under 5 ms, the large messages read no slower than OpenSSL
decodes them (and in time proportional to their size).

Large inputs (hostile_certs.make_large):

  GetAsnCert + free   ASN_Cert_GetAsnCert + ASN_freePDU of a certificate
                      whose subject is one RDN of 100,000 or 1,000,000
                      shuffled values; the third row is the 1,000,000-value
                      time over the 100,000-value time, both measured in the
                      same round. OpenSSL has no column here: d2i_X509
                      refuses names over 1 MB.
  dnReverse           ASN_dnReverse of "cn=a," 300,000 times (1.5 MB); OpenSSL
                      has no counterpart
  name constraints    ASN_Cert_CheckNameConstraints of a certificate whose
                      subject alternative name holds 1,000 or 4,000 distinct
                      dNSNames of 255 characters (259 KB, 1 MB) against a text
                      of 100 characters a name (100 KB, 400 KB) that holds
                      them all; the third row is the 4,000-name time over the
                      1,000-name time, both measured in the same round.
                      OpenSSL has no counterpart

Targets: the 1,000,000-value certificate at most 15 times the 100,000-value
time; the reversal in under 50 ms; the 4,000 names at most 6 times the 1,000
names (the work grows with certificate plus text, not with their product).
"""
import atexit
import os
import shutil
import tempfile

import benchlib
import hostile_certs
import hostile_messages

SECONDS = os.environ.get("CERT_SECONDS", "0.5")

_made = {}


def _made_once(made, prefix, makers):
    """made, filled on the first call by the makers in a temporary folder
    that goes at exit."""
    if not made:
        folder = tempfile.mkdtemp(prefix=prefix)
        atexit.register(shutil.rmtree, folder, True)
        for make in makers:
            made.update(make(folder))
    return made


def certificates():
    """{name: path} of the hostile inputs, made once per run."""
    return _made_once(_made, "hostile-certs-", (hostile_certs.make, hostile_messages.make))


def _ours(mode, paths):
    """cert_hostile's figures for a run of mode over the files at paths."""
    return benchlib.run_figures([benchlib.need(os.path.join(benchlib.BIN, "cert_hostile")), mode, SECONDS] + paths)


def row(label, mode, names, limit):
    last = {}

    def files():
        return [certificates()[n] for n in names]

    def mine(last=last):
        f = _ours(mode, files())
        last["ours"] = f
        return f["worst_ms"]

    def theirs(integer_only):
        return benchlib.peer([mode, SECONDS] + files(), integer_only)["worst_ms"]

    def note(last=last):
        if len(names) == 1 or "ours" not in last:
            return None
        return "our slowest: %s" % names[int(last["ours"]["worst_file"])]

    return benchlib.Row(label, mine, theirs, unit="ms", target="target: <= %g ms" % limit, note=note,
                        goal=("at most", limit))


# ---- Large messages: decoding and freeing in proportion to the input ----

def large_row(label, name):
    """Our verification of a large message against OpenSSL's decoding and
    release of it: ours no slower."""
    def mine():
        return _ours("verifysigned", [certificates()[name]])["worst_ms"]

    def theirs(integer_only):
        return benchlib.peer(["cmsdecode", SECONDS, certificates()[name]], integer_only)["worst_ms"]

    return benchlib.Row(label, mine, theirs, unit="ms", target="target: no slower than OpenSSL",
                        goal=("ratio", 1.0))


def large_rows():
    return [
        large_row("verify, unsigned attributes of 5 million NULLs (10 MB)", "unsigned-10m"),
        large_row("verify, unsigned attributes of 15 million NULLs (30 MB)", "unsigned-30m"),
        large_row("verify, 30,000 certificates (23 MB)", "certs-30k"),
        large_row("verify, 100,000 certificates (76 MB)", "certs-100k"),
    ]

# ---- end of the large messages ----


def rows():
    every = list(hostile_certs.NAMES)
    return [
        row("cert details, 65,025-octet serial (65 KB)", "details", ["serial-65k"], 10),
        row("cert details, 31 KB issuer serial", "details", ["issuer-serial-31k"], 10),
        row("cert details, slowest of %d hostile certs <= 1 MB" % len(every), "details", every, 10),
        row("self-signed test, 6,000-attribute RDN (180 KB)", "selfsigned", ["rdn-6000"], 50),
        row("dnCMP, 6,000-attribute RDN (180 KB)", "dncmp", ["rdn-6000"], 50),
        row("trust-list hashes, 250,000 entries (1 MB)", "ctlhashes", ["ctl-250k"], 100),
        row("signed attributes of 480,000 NULLs (961 KB)", "signedattrs", ["attrs-480k"], 5),
    ] + large_rows() + large_input_rows()


# ---- Large inputs ------------------------------------------------------------
_large = {}


def large_inputs():
    """{name: path} of hostile_certs.make_large's inputs, made once per run."""
    return _made_once(_large, "hostile-large-", (hostile_certs.make_large,))


def _ours_ms(mode, name):
    return _ours(mode, [large_inputs()[name]])["worst_ms"]


def large_input_rows():
    def decode_row(label, name):
        return benchlib.Row(label, lambda: _ours_ms("getasncert", name), unit="ms")

    def growth():
        return _ours_ms("getasncert", "rdn-1m") / _ours_ms("getasncert", "rdn-100k")

    def names_growth():
        return _ours_ms("nameconstraints", "names-4000") / _ours_ms("nameconstraints", "names-1000")

    return [
        decode_row("GetAsnCert + free, RDN of 100,000 values (1.7 MB)", "rdn-100k"),
        decode_row("GetAsnCert + free, RDN of 1,000,000 values (17 MB)", "rdn-1m"),
        benchlib.Row("  1,000,000-value time / 100,000-value time", growth, unit="x", target="target: <= 15",
                     goal=("at most", 15)),
        benchlib.Row("dnReverse, \"cn=a,\" x 300,000 (1.5 MB)", lambda: _ours_ms("dnreverse", "dn-reverse-1.5m"),
                     unit="ms", target="target: <= 50 ms", goal=("at most", 50)),
        benchlib.Row("name constraints, 1,000 dNSNames of 255 chars (259 KB) over 100 KB",
                     lambda: _ours_ms("nameconstraints", "names-1000"), unit="ms"),
        benchlib.Row("name constraints, 4,000 dNSNames of 255 chars (1 MB) over 400 KB",
                     lambda: _ours_ms("nameconstraints", "names-4000"), unit="ms"),
        benchlib.Row("  4,000-name time / 1,000-name time", names_growth, unit="x", target="target: <= 6",
                     goal=("at most", 6)),
    ]


if __name__ == "__main__":
    benchlib.compare("Hostile certificates: details and name comparisons", rows())
