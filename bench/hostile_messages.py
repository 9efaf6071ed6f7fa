"""Hostile trust lists and signed messages for bench/compare_hostile.py:

  ctl-250k     a trust list (1,000,072 octets) of 250,000 entries, each an
               empty SEQUENCE { OCTET STRING }
  attrs-480k   a signed-data message (961 KB) whose one signer carries
               signed attributes with 480,000 NULL values, signed for real
               (a fresh key and certificate) so that a reader that takes the
               attributes verifies it
  unsigned-10m, unsigned-30m
               signed-data messages (10 MB, 30 MB) whose one signer carries
               unsigned attributes with 5 and 15 million NULL values (no
               bound applies there), signed for real
  certs-30k, certs-100k
               signed-data messages carrying 30,000 and 100,000 certificates
               (copies of one small certificate, the signer's last), signed
               for real

make(folder) writes them and answers {name: path}. Needs
python3-cryptography (the signed message is made by the CMS tests' script)."""
import os
import sys

import hostile_certs

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "src", "cms"))

NAMES = ("ctl-250k", "attrs-480k", "unsigned-10m", "unsigned-30m", "certs-30k", "certs-100k")


def trust_list(entries):
    t = hostile_certs.tlv
    when = t(0x17, b"250101000000Z"), t(0x17, b"491231235959Z")
    return hostile_certs.seq(hostile_certs.seq(hostile_certs.oid("1.2.410.200004.8.1.2.1")),
                             hostile_certs.integer(b"\x01"), *when,
                             hostile_certs.seq(hostile_certs.oid("2.16.840.1.101.3.4.2.1"), b"\x05\x00"),
                             hostile_certs.seq(b"\x30\x02\x04\x00" * entries))


def signed_message(nulls):
    import make_attribute_messages as attributes
    import make_path_messages as paths
    cert, key = paths.stranger()
    content = b"hostile signed attributes"
    body = attributes.signed_attributes(content, "nulls:%d" % nulls)
    return attributes.message(content, cert, key, body, False)


# ---- Large messages: decoding and freeing cost in proportion to the input ----

def _signer():
    """One fresh signer per run, shared by the large messages."""
    if not _signer_made:
        import make_path_messages as paths
        _signer_made.append(paths.stranger())
    return _signer_made[0]


_signer_made = []


def unsigned_nulls(nulls):
    """One signer whose unsigned attributes hold one attribute of `nulls`
    NULL values; the signed attributes and the signature are genuine."""
    import make_attribute_messages as attributes
    import make_path_messages as paths
    import der  # on the path once the scripts above are loaded
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import padding
    cert, key = _signer()
    content = b"hostile unsigned attributes"
    # The content type and the message digest, in DER order.
    body = b"".join(sorted(attributes.attributes(content, [])[:2]))
    signature = key.sign(der.tlv(0x31, body), padding.PKCS1v15(), hashes.SHA256())
    unsigned = der.seq(der.oid(attributes.FILLER), der.tlv(0x31, b"\x05\x00" * nulls))
    info = der.seq(der.integer(1), paths.by_issuer(cert), der.algid(paths.SHA256, der.null()), der.ctx(0, body),
                   der.algid(paths.SHA256_RSA, der.null()), der.octets(signature), der.ctx(1, unsigned))
    signed = der.seq(der.integer(1), der.set_of(der.algid(paths.SHA256, der.null())),
                     der.seq(der.oid(attributes.DATA), der.ctx(0, der.octets(content))),
                     der.ctx(0, paths.cert_der(cert)), der.tlv(0x31, info))
    return der.seq(der.oid("1.2.840.113549.1.7.2"), der.ctx(0, signed))


def many_certificates(count):
    """A message signed over its content (no signed attributes) carrying
    `count` certificates: count - 1 copies of the signer's, then the
    signer's."""
    import make_path_messages as paths
    cert, key = _signer()
    content = b"hostile certificate set"
    one = paths.cert_der(cert)
    return paths.signed_data(content, [one * count], [paths.signer_info(paths.by_issuer(cert), key, content)])


LARGE = {"unsigned-10m": lambda: unsigned_nulls(5000000), "unsigned-30m": lambda: unsigned_nulls(15000000),
         "certs-30k": lambda: many_certificates(30000), "certs-100k": lambda: many_certificates(100000)}

# ---- end of the large messages ----


def make(folder, names=NAMES):
    makers = {"ctl-250k": lambda: trust_list(250000), "attrs-480k": lambda: signed_message(480000)}
    makers.update(LARGE)
    out = {}
    for name in names:
        path = os.path.join(folder, name + ".der")
        with open(path, "wb") as f:
            f.write(makers[name]())
        out[name] = path
    return out


if __name__ == "__main__":
    for name, path in make(sys.argv[1] if len(sys.argv) > 1 else ".").items():
        print(name, path, os.path.getsize(path))
