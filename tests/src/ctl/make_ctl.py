"""Signed trust lists for the trust-list tests, written with python-cryptography
and a small DER writer: PKCS #7 SignedData whose content is the list itself
as [0] EXPLICIT content (openssl cms -sign would wrap it in an OCTET STRING).
The message digest and signature cover the list's contents octets (without
its SEQUENCE header), as PKCS #7 defines for content other than data.

  make_ctl.py <fixture folder> <output folder>

Writes <name>.p7 (the message) and <name>.ctl (the list's DER) for each case,
and signer-<name>.pem for each signer certificate made here."""

import datetime
import hashlib
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.x509.oid import ExtensionOID, NameOID

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "cms"))
import make_path_messages as path_form  # noqa: E402


def length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, content):
    return bytes([tag]) + length(len(content)) + content


def seq(*parts):
    return tlv(0x30, b"".join(parts))


def oid(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    out = bytearray()
    for a in [arcs[0] * 40 + arcs[1]] + arcs[2:]:
        chunk = [a & 0x7F]
        a >>= 7
        while a:
            chunk.append(0x80 | (a & 0x7F))
            a >>= 7
        out += bytes(reversed(chunk))
    return tlv(0x06, bytes(out))


def integer(v):
    n = (v.bit_length() + 8) // 8
    return tlv(0x02, v.to_bytes(n, "big"))


def utc(t):
    if t.year >= 2050:
        return tlv(0x18, t.strftime("%Y%m%d%H%M%SZ").encode())
    return tlv(0x17, t.strftime("%y%m%d%H%M%SZ").encode())


SHA256 = "2.16.840.1.101.3.4.2.1"
KEY_USAGE = "2.5.29.15"
STAND_IN = "2.5.29.99"
UNKNOWN_CRITICAL = "1.3.6.1.4.1.99999.1"
NULL = b"\x05\x00"


def written(text):
    """A UTCTime written as given, fields out of range included."""
    return tlv(0x17, text.encode())


def trust_list(hashes_, this, nxt, version=None, algorithm=SHA256):
    parts = []
    if version is not None:
        parts.append(integer(version))
    this = utc(this) if isinstance(this, datetime.datetime) else this
    nxt = utc(nxt) if isinstance(nxt, datetime.datetime) else nxt
    parts += [seq(oid("1.2.410.200004.8.1.2.1")), integer(1), this, nxt,
              seq(oid(algorithm), NULL), seq(*[seq(tlv(0x04, h)) for h in hashes_])]
    return seq(*parts)


def with_not_after(cert, text, issuer_key):
    """The DER of `cert` with its notAfter (written by the builder as
    020202020202Z) written as `text`, signed again by the issuer's key."""
    tbs = cert.tbs_certificate_bytes
    assert tbs.count(b"020202020202Z") == 1
    tbs = tbs.replace(b"020202020202Z", text.encode())
    signature = issuer_key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    return seq(tbs, seq(oid("1.2.840.113549.1.1.11"), NULL), tlv(0x03, b"\x00" + signature))


def header_length(der):
    n = der[1]
    return 2 + (n & 0x7F if n & 0x80 else 0)


def signed(ctl, signer_cert, signer_key, certs, tamper=False):
    contents = ctl[header_length(ctl):]
    signature = signer_key.sign(contents, padding.PKCS1v15(), hashes.SHA256())
    if tamper:
        ctl = ctl[:-1] + bytes([ctl[-1] ^ 1])
    issuer = signer_cert.issuer.public_bytes()
    signer_info = seq(integer(1), seq(issuer, integer(signer_cert.serial_number)), seq(oid(SHA256), NULL),
                      seq(oid("1.2.840.113549.1.1.1"), NULL), tlv(0x04, signature))
    body = [integer(1), tlv(0x31, seq(oid(SHA256), NULL)),
            seq(oid("1.3.6.1.4.1.311.10.1"), tlv(0xA0, ctl))]
    if certs:
        body.append(tlv(0xA0, b"".join(c if isinstance(c, bytes) else c.public_bytes(serialization.Encoding.DER)
                                       for c in certs)))
    body.append(tlv(0x31, signer_info))
    return seq(oid("1.2.840.113549.1.7.2"), tlv(0xA0, seq(*body)))


def main():
    fx, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)

    def load(rel):
        with open(os.path.join(fx, rel), "rb") as f:
            return f.read()

    root = x509.load_der_x509_certificate(load("ca/root.der"))
    root_key = serialization.load_pem_private_key(load("keys/root.pem"), None)
    ca = x509.load_der_x509_certificate(load("ca/Dalvena.der"))
    ca_key = serialization.load_pem_private_key(load("keys/ca-Dalvena.pem"), None)
    own_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    now = datetime.datetime(2025, 1, 1)
    name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"),
                      x509.NameAttribute(NameOID.COMMON_NAME, "Self-made List Signer")])
    own = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(own_key.public_key())
           .serial_number(77).not_valid_before(now).not_valid_after(now + datetime.timedelta(days=9000))
           .sign(own_key, hashes.SHA256()))
    # Signers issued by the anchor, one key for all, whose certificates say
    # what the key may do: digitalSignature, no key usage, keyEncipherment
    # alone, a key usage that does not decode, one twice (digitalSignature,
    # then keyEncipherment), one followed by other octets, an unknown
    # critical extension, or a known critical one whose value does not read
    # whole (`04 00` where the type is a SEQUENCE, or an empty identifier).
    signer_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    root_ski = root.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value

    def signer(serial, cn, usage=None, raw_usage=None, second_usage=None, unknown_critical=False, raw=(),
               ski=True):
        subject = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"),
                             x509.NameAttribute(NameOID.COMMON_NAME, cn)])
        b = (x509.CertificateBuilder().subject_name(subject).issuer_name(root.subject)
             .public_key(signer_key.public_key()).serial_number(serial)
             .not_valid_before(now).not_valid_after(now + datetime.timedelta(days=9000))
             .add_extension(x509.AuthorityKeyIdentifier.from_issuer_subject_key_identifier(root_ski), False))
        if ski:
            b = b.add_extension(x509.SubjectKeyIdentifier.from_public_key(signer_key.public_key()), False)
        for dotted, value, critical in raw:
            b = b.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier(dotted), value), critical)
        if usage is not None:
            flags = dict.fromkeys(["digital_signature", "content_commitment", "key_encipherment",
                                   "data_encipherment", "key_agreement", "key_cert_sign", "crl_sign",
                                   "encipher_only", "decipher_only"], False)
            flags.update(dict.fromkeys(usage, True))
            b = b.add_extension(x509.KeyUsage(**flags), True)
        if raw_usage is not None:
            b = b.add_extension(x509.UnrecognizedExtension(ExtensionOID.KEY_USAGE, raw_usage), True)
        if unknown_critical:
            b = b.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier(UNKNOWN_CRITICAL), b"\x05\x00"),
                                True)
        if second_usage is None:
            return b.sign(root_key, hashes.SHA256())
        # A second key usage: the builder refuses one, so it goes in under a
        # stand-in identifier of the same length, renamed before signing.
        b = b.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier(STAND_IN), second_usage), True)
        tbs = b.sign(root_key, hashes.SHA256()).tbs_certificate_bytes
        assert tbs.count(oid(STAND_IN)) == 1 and len(oid(STAND_IN)) == len(oid(KEY_USAGE))
        tbs = tbs.replace(oid(STAND_IN), oid(KEY_USAGE))
        signature = root_key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
        return x509.load_der_x509_certificate(
            seq(tbs, seq(oid("1.2.840.113549.1.1.11"), NULL), tlv(0x03, b"\x00" + signature)))

    signers = {
        "digital": signer(0x5161, "List Signer digitalSignature", usage=["digital_signature"]),
        "no-usage": signer(0x5162, "List Signer without key usage"),
        "encipherment": signer(0x5163, "List Signer keyEncipherment", usage=["key_encipherment"]),
        "usage-undecodable": signer(0x5164, "List Signer key usage undecodable", raw_usage=seq()),
        "usage-twice": signer(0x5165, "List Signer key usage twice", usage=["digital_signature"],
                              second_usage=tlv(0x03, b"\x05\x20")),
        "unknown-critical": signer(0x5166, "List Signer unknown critical", usage=["digital_signature"],
                                   unknown_critical=True),
        "usage-junk": signer(0x5167, "List Signer key usage and junk",
                             raw=[(KEY_USAGE, tlv(0x03, b"\x07\x80") + b"\xde\xad", False)]),
        "usage-junk-critical": signer(0x5168, "List Signer critical key usage and junk",
                                      raw=[(KEY_USAGE, tlv(0x03, b"\x07\x80") + b"\xde\xad", True)]),
    }
    for serial, (name, dotted) in enumerate([("bc", "2.5.29.19"), ("ski", "2.5.29.14"), ("aia", "1.3.6.1.5.5.7.1.1"),
                                             ("cdp", "2.5.29.31"), ("pc", "2.5.29.36")], start=0x5170):
        signers[name + "-empty-critical"] = signer(serial, "List Signer %s 04 00" % name, usage=["digital_signature"],
                                                   raw=[(dotted, tlv(0x04, b""), True)], ski=name != "ski")
    # Signers issued by the root whose notAfter is written as given: three
    # days before 2026-03-01 with hour 99 (carried, it would read as
    # 2026-03-02 03:00), and 2026-03-02 03:00 itself.
    timed = (x509.CertificateBuilder()
             .subject_name(x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"),
                                      x509.NameAttribute(NameOID.COMMON_NAME, "Timed List Signer")]))
             .issuer_name(root.subject).public_key(own_key.public_key()).serial_number(78)
             .not_valid_before(datetime.datetime(2001, 1, 1)).not_valid_after(datetime.datetime(2002, 2, 2, 2, 2, 2))
             .sign(root_key, hashes.SHA256()))
    u01 = load("users/u01/signCert.der")
    u02 = load("users/u02/signCert.der")
    listed = [hashlib.sha256(u01).digest(), hashlib.sha256(u02).digest()]
    jan, dec = datetime.datetime(2026, 1, 1), datetime.datetime(2026, 12, 31, 23, 59, 59)
    ctl = trust_list(listed, jan, dec)
    big = trust_list(listed + [hashlib.sha256(b"filler %d" % i).digest() for i in range(2200)], jan, dec)
    cases = {
        "root": (ctl, root, root_key, [root], False),
        "ca": (ctl, ca, ca_key, [ca], False),
        "self": (ctl, own, own_key, [own], False),
        "nocerts": (ctl, root, root_key, [], False),
        "tampered": (ctl, root, root_key, [root], True),
        "big": (big, ca, ca_key, [ca], False),
        # The [1] form of the set (a user certificate with its path): a
        # bystander first, then the signer with the root as its path.
        "path": (ctl, ca, ca_key, [path_form.with_path(own, []), path_form.with_path(ca, [root])], False),
        # Signed by the self-made signer, with the anchor riding along.
        "path-self": (ctl, own, own_key, [path_form.with_path(own, []), path_form.with_path(root, [])], False),
        "signer-hour99": (ctl, timed, own_key, [with_not_after(timed, "260226990000Z", root_key)], False),
        "signer-timed": (ctl, timed, own_key, [with_not_after(timed, "260302030000Z", root_key)], False),
    }
    for name, cert in signers.items():
        cases["signer-" + name] = (ctl, cert, signer_key, [cert], False)
        with open(os.path.join(out, "signer-%s.pem" % name), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
    for name, (content, cert, key, certs, tamper) in cases.items():
        with open(os.path.join(out, name + ".p7"), "wb") as f:
            f.write(signed(content, cert, key, certs, tamper))
        with open(os.path.join(out, name + ".ctl"), "wb") as f:
            f.write(content)
    # Lists for the hash checks, unsigned.
    plain = {
        "expired": trust_list(listed, datetime.datetime(2020, 1, 1), datetime.datetime(2021, 1, 1)),
        "version1": trust_list(listed, jan, dec, version=1),
        "version0": trust_list(listed, jan, dec, version=0),
        "has160": trust_list(listed, jan, dec, algorithm="1.2.410.200004.1.2"),
        "prefix": trust_list([listed[0][:16]], jan, dec),
        "generalized": trust_list(listed, jan, datetime.datetime(2051, 1, 1)),
        # nextUpdate 2025-12-01 written with month 99 (carried: 2033-03-01).
        "next-month99": trust_list(listed, datetime.datetime(2025, 1, 1), written("259901000000Z")),
    }
    for name, content in plain.items():
        with open(os.path.join(out, name + ".ctl"), "wb") as f:
            f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
