"""Certificates and lists that must be refused however their fields would be
carried: times with a field out of range, and extensions given twice. Made
with python-cryptography, then changed in their to-be-signed octets (one
placeholder replaced by bytes of the same length) and signed again with the
fixture root's key, so each signature still verifies and only the changed
field can be at fault.

  make_strict_certs.py <fixture folder> <output folder>

Writes time-<name>.der (certificates issued by the root, validity as given),
crl-<name>.der (lists of the root, times as given), dup-<name>.der (certificates issued by
the root carrying one extension twice), dupcrl-<name>.der, whole-<name>.der
(certificates issued by the root whose extension values do not read whole,
and their controls; with path-<name>.der, the certificate in a PCaPubs
list) and wholecrl-<name>.der (lists with a critical extension that does not
read whole, and their controls)."""

import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.x509.oid import NameOID

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
from der import seq, tlv  # noqa: E402


SHA256_RSA = bytes.fromhex("300d06092a864886f70d01010b0500")


def resign(tbs, key, changes):
    """The signed DER of `tbs` with each (old, new) pair of the same length
    replaced once (old must occur exactly once)."""
    for old, new in changes:
        assert len(old) == len(new) and tbs.count(old) == 1, (old, new)
        tbs = tbs.replace(old, new)
    signature = key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    return seq(tbs, SHA256_RSA, tlv(0x03, b"\x00" + signature))


# Placeholders written by the builder, replaced afterwards: UTCTime texts
# for texts of 13 characters, GeneralizedTime texts (years from 2050) for 15.
NB_UTC, NA_UTC = datetime.datetime(2001, 1, 1), datetime.datetime(2002, 2, 2, 2, 2, 2)
NB_GEN, NA_GEN = datetime.datetime(2051, 1, 1), datetime.datetime(2052, 2, 2, 2, 2, 2)


def text_of(t):
    return t.strftime("%y%m%d%H%M%SZ" if t.year < 2050 else "%Y%m%d%H%M%SZ").encode()


def placeholder(text, utc, gen):
    return utc if len(text) == 13 else gen


# Certificates whose validity is written as given (texts as in the DER).
TIMES = {
    "na-month99": ("240101000000Z", "249911000000Z"),
    "na-hour99": ("240101000000Z", "250612990000Z"),
    "na-day99": ("240101000000Z", "250699000000Z"),
    "nb-day00": ("250600100000Z", "260101000000Z"),
    "na-feb29": ("240101000000Z", "250229120000Z"),
    "na-second60": ("240101000000Z", "250615000060Z"),
    "na-minute60": ("240101000000Z", "250615006000Z"),
    "na-hour24": ("240101000000Z", "250615240000Z"),
    "na-gen-month13": ("240101000000Z", "20501301000000Z"),
    "na-leap-feb29": ("240101000000Z", "240229235959Z"),
    "na-second59": ("240101000000Z", "250615000059Z"),
}

# Lists whose thisUpdate and nextUpdate are written as given.
CRL_TIMES = {
    "next-month99": ("240501000000Z", "249915000000Z"),
    "next-current": ("240501000000Z", "250615000000Z"),
}

# Extension values (DER) by name; the OIDs are 2.5.29.n.
EXTENSIONS = {
    "san-good": (17, seq(tlv(0x82, b"good.example"))),
    "san-evil": (17, seq(tlv(0x82, b"evil.example"))),
    "aki-wrong": (35, seq(tlv(0x80, b"\x01" * 20))),
    "bc-ca": (19, seq(tlv(0x01, b"\xff"))),
    "bc-user": (19, seq()),
    "pc-inhibit": (36, seq(tlv(0x81, b"\x05"))),
    "pc-require": (36, seq(tlv(0x80, b"\x00"))),
    "ku-sign": (15, tlv(0x03, b"\x07\x80")),
    "ku-cert-sign": (15, tlv(0x03, b"\x01\x06")),
    "eku-server": (37, seq(tlv(0x06, bytes.fromhex("2b06010505070301")))),
    "eku-client": (37, seq(tlv(0x06, bytes.fromhex("2b06010505070302")))),
    "ski-a": (14, tlv(0x04, b"\xaa" * 20)),
    "ski-b": (14, tlv(0x04, b"\xbb" * 20)),
    "unknown": (99, tlv(0x04, b"\x00")),
}

# Certificates with extensions in this order; the second of two equal OIDs
# is written under 2.5.29.99 and changed afterwards.
DOUBLED = {
    "san": ["san-good", "san-evil"],
    "aki": ["aki-right", "aki-wrong"],
    "bc-ca-first": ["bc-ca", "bc-user"],
    "bc-ca-last": ["bc-user", "bc-ca"],
    "pc": ["pc-inhibit", "pc-require"],
    "ku": ["ku-sign", "ku-cert-sign"],
    "eku": ["eku-server", "eku-client"],
    "ski": ["ski-a", "ski-b"],
    # Control: one subjectAltName beside an unknown non-critical extension.
    "single": ["san-good", "unknown"],
}

# Certificates whose extensions (OID, value, critical) are written as given:
# values that do not read whole (a [0] running past its SEQUENCE, octets
# after the value, `04 00` where a SEQUENCE belongs) and their controls.
AIA_OID = "1.3.6.1.5.5.7.1.1"
EMPTY_OCTETS = tlv(0x04, b"")
BC_CA = seq(tlv(0x01, b"\xff"))
WHOLE = {
    # The key identifier [0] claims 22 octets of the 22 its SEQUENCE holds,
    # after its own two header octets.
    "aki-overrun": [("2.5.29.35", lambda ski: tlv(0x30, tlv(0x80, ski)[:1] + b"\x16" + ski), False)],
    "aki-right": [("2.5.29.35", lambda ski: seq(tlv(0x80, ski)), False)],
    "bc-ca-junk": [("2.5.29.19", BC_CA + b"\xde\xad", False)],
    "bc-ca-junk-critical": [("2.5.29.19", BC_CA + b"\xde\xad", True)],
    "bc-ca": [("2.5.29.19", BC_CA, False)],
    "bc-empty-critical": [("2.5.29.19", EMPTY_OCTETS, True)],
    "ski-empty-critical": [("2.5.29.14", EMPTY_OCTETS, True)],
    "aia-empty-critical": [(AIA_OID, EMPTY_OCTETS, True)],
    "cdp-empty-critical": [("2.5.29.31", EMPTY_OCTETS, True)],
    "pc-empty-critical": [("2.5.29.36", EMPTY_OCTETS, True)],
    "bc-ca-critical": [("2.5.29.19", BC_CA, True)],
    "pc-critical": [("2.5.29.36", seq(tlv(0x80, b"\x00")), True)],
}

# Lists with one extension twice: the CRL number, and an entry's reason code.
CRL_NUMBER_OID = x509.ObjectIdentifier("2.5.29.20")
REASON_OID = x509.ObjectIdentifier("2.5.29.21")


def main():
    fx, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)

    def load(rel):
        with open(os.path.join(fx, rel), "rb") as f:
            return f.read()

    def write(name, der):
        with open(os.path.join(out, name), "wb") as f:
            f.write(der)

    root = x509.load_der_x509_certificate(load("ca/root.der"))
    key = serialization.load_pem_private_key(load("keys/root.pem"), None)
    ski = root.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value.digest
    EXTENSIONS["aki-right"] = (35, seq(tlv(0x80, ski)))

    def builder(cn, serial):
        return (x509.CertificateBuilder().issuer_name(root.subject)
                .subject_name(x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"),
                                         x509.NameAttribute(NameOID.COMMON_NAME, cn)]))
                .public_key(key.public_key()).serial_number(serial))

    for serial, (name, (nb, na)) in enumerate(TIMES.items(), start=100):
        nb, na = nb.encode(), na.encode()
        nb0, na0 = placeholder(nb, NB_UTC, NB_GEN), placeholder(na, NA_UTC, NA_GEN)
        cert = builder("Time " + name, serial).not_valid_before(nb0).not_valid_after(na0).sign(key, hashes.SHA256())
        write("time-%s.der" % name,
              resign(cert.tbs_certificate_bytes, key, [(text_of(nb0), nb), (text_of(na0), na)]))

    for name, (this, nxt) in CRL_TIMES.items():
        crl = (x509.CertificateRevocationListBuilder().issuer_name(root.subject)
               .last_update(NB_UTC).next_update(NA_UTC).sign(key, hashes.SHA256()))
        write("crl-%s.der" % name, resign(crl.tbs_certlist_bytes, key,
                                          [(text_of(NB_UTC), this.encode()), (text_of(NA_UTC), nxt.encode())]))

    for serial, (name, parts) in enumerate(DOUBLED.items(), start=200):
        b = builder("Doubled " + name, serial).not_valid_before(datetime.datetime(2024, 1, 1)) \
            .not_valid_after(datetime.datetime(2030, 1, 1))
        seen, changes = set(), []
        for part in parts:
            n, value = EXTENSIONS[part]
            if n in seen:
                b = b.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier("2.5.29.99"), value), False)
                changes.append((bytes.fromhex("0603551d63"), bytes.fromhex("0603551d") + bytes([n])))
            else:
                oid = x509.ObjectIdentifier("2.5.29.%d" % n)
                b = b.add_extension(x509.UnrecognizedExtension(oid, value), False)
            seen.add(n)
        cert = b.sign(key, hashes.SHA256())
        write("dup-%s.der" % name, resign(cert.tbs_certificate_bytes, key, changes))

    for serial, (name, parts) in enumerate(WHOLE.items(), start=300):
        b = builder("Whole " + name, serial).not_valid_before(datetime.datetime(2024, 1, 1)) \
            .not_valid_after(datetime.datetime(2030, 1, 1))
        for dotted, value, critical in parts:
            value = value(ski) if callable(value) else value
            b = b.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier(dotted), value), critical)
        der = b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER)
        write("whole-%s.der" % name, der)
        write("path-%s.der" % name, seq(der))

    # A list revoking time-na-month99 (serial 100) on a date written with
    # month 99, and time-na-second59 (serial 110) on 2025-01-01.
    odd = datetime.datetime(2003, 3, 3, 3, 3, 3)
    crl = (x509.CertificateRevocationListBuilder().issuer_name(root.subject)
           .last_update(datetime.datetime(2025, 1, 1)).next_update(datetime.datetime(2026, 1, 1))
           .add_revoked_certificate(x509.RevokedCertificateBuilder().serial_number(100).revocation_date(odd).build())
           .add_revoked_certificate(x509.RevokedCertificateBuilder().serial_number(110)
                                    .revocation_date(datetime.datetime(2025, 1, 1)).build())
           .sign(key, hashes.SHA256()))
    write("crl-revoked-month99.der", resign(crl.tbs_certlist_bytes, key, [(text_of(odd), b"249901000000Z")]))

    # Lists: the CRL number twice; an entry's reason code twice.
    number = x509.UnrecognizedExtension(CRL_NUMBER_OID, tlv(0x02, b"\x01"))
    spare = x509.UnrecognizedExtension(x509.ObjectIdentifier("2.5.29.99"), tlv(0x02, b"\x02"))
    base = (x509.CertificateRevocationListBuilder().issuer_name(root.subject)
            .last_update(datetime.datetime(2025, 1, 1)).next_update(datetime.datetime(2026, 1, 1)))
    crl = base.add_extension(number, False).add_extension(spare, False).sign(key, hashes.SHA256())
    write("dupcrl-number.der", resign(crl.tbs_certlist_bytes, key,
                                      [(bytes.fromhex("0603551d63"), bytes.fromhex("0603551d14"))]))
    entry = (x509.RevokedCertificateBuilder().serial_number(4242).revocation_date(datetime.datetime(2025, 2, 1))
             .add_extension(x509.UnrecognizedExtension(REASON_OID, tlv(0x0A, b"\x01")), False)
             .add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier("2.5.29.99"), tlv(0x0A, b"\x00")),
                            False)
             .build())
    crl = base.add_revoked_certificate(entry).sign(key, hashes.SHA256())
    write("dupcrl-reason.der", resign(crl.tbs_certlist_bytes, key,
                                      [(bytes.fromhex("0603551d63"), bytes.fromhex("0603551d15"))]))
    # Control: the same entry with its one reason code.
    entry = (x509.RevokedCertificateBuilder().serial_number(4242).revocation_date(datetime.datetime(2025, 2, 1))
             .add_extension(x509.UnrecognizedExtension(REASON_OID, tlv(0x0A, b"\x01")), False).build())
    write("dupcrl-single.der",
          base.add_revoked_certificate(entry).sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER))

    # Lists with a critical CRL number or entry reason code that does not
    # read whole (`04 00`), and their controls that do.
    def listed(reason_value):
        return (x509.RevokedCertificateBuilder().serial_number(4242).revocation_date(datetime.datetime(2025, 2, 1))
                .add_extension(x509.UnrecognizedExtension(REASON_OID, reason_value), True).build())

    whole_crls = {
        "number-empty-critical": base.add_extension(x509.UnrecognizedExtension(CRL_NUMBER_OID, EMPTY_OCTETS), True),
        "number-critical": base.add_extension(x509.UnrecognizedExtension(CRL_NUMBER_OID, tlv(0x02, b"\x01")), True),
        "reason-empty-critical": base.add_revoked_certificate(listed(EMPTY_OCTETS)),
        "reason-critical": base.add_revoked_certificate(listed(tlv(0x0A, b"\x01"))),
    }
    for name, b in whole_crls.items():
        write("wholecrl-%s.der" % name, b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER))
    return 0


if __name__ == "__main__":
    sys.exit(main())
