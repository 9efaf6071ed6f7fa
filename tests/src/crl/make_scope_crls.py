"""Lists and certificates for the scope tests of the certificate check: lists
of the fixtures' Dalvena authority whose issuing distribution point, or delta
indicator, narrows what they cover, and certificates of that authority whose
distribution points name it in each form.

  make_scope_crls.py <fixture folder> <output folder>

Writes <cert>.der/.pem for each certificate below and, for each list,
<list>-listed.der/.pem (the row's certificate is on it, beside a bystander)
and <list>-clear.der/.pem (only the bystander).  The lists are made by the
fixtures' own list writer (tools/fixtures/crls.py) and signed by the
authority's key; the certificates by python-cryptography, signed by the same
key."""

import base64
import datetime
import json
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.x509.name import _ASN1Type
from cryptography.x509.oid import ExtensionOID, NameOID

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
import crls  # noqa: E402
import der  # noqa: E402

BYSTANDER = 0x1000
THIS, NEXT = datetime.datetime(2026, 1, 1), datetime.datetime(2026, 7, 1)
OID_IDP = "2.5.29.28"
OID_DELTA = "2.5.29.27"
OID_CN = "2.5.4.3"
SHA256_RSA = "1.2.840.113549.1.1.11"
STAND_IN = "2.5.29.99"


# ---- Issuing distribution points (RFC 5280 5.2.5), written by hand -----------

def uri(text):
    return der.tlv(0x86, text.encode())


def directory(name_der):
    return der.ctx(4, name_der)


def contents(element):
    """The contents octets of one DER element."""
    n = element[1]
    return element[2:] if n < 0x80 else element[2 + (n & 0x7F):]


def rdn(cn):
    return der.set_of(der.seq(der.oid(OID_CN), der.utf8(cn)))


def idp(full=None, relative=None, user=False, ca=False, reasons=None, attributes=False):
    parts = []
    if full is not None:
        parts.append(der.ctx(0, der.ctx(0, b"".join(full))))
    if relative is not None:
        parts.append(der.ctx(0, der.tlv(0xA1, contents(relative))))
    if user:
        parts.append(der.tlv(0x81, b"\xff"))
    if ca:
        parts.append(der.tlv(0x82, b"\xff"))
    if reasons is not None:
        parts.append(der.tlv(0x83, reasons))
    if attributes:
        parts.append(der.tlv(0x85, b"\xff"))
    return crls.extension(OID_IDP, der.seq(*parts), critical=True)


def main():
    fixtures, out = sys.argv[1], sys.argv[2]
    manifest = json.load(open(os.path.join(fixtures, "manifest.json"), encoding="utf-8"))
    authority = manifest["authorities"]["Dalvena"]
    ca = x509.load_der_x509_certificate(open(os.path.join(fixtures, authority["der"]), "rb").read())
    ca_key = serialization.load_pem_private_key(open(os.path.join(fixtures, authority["key"]), "rb").read(), None)
    u01_record = manifest["certificates"]["u01"]
    u01 = x509.load_der_x509_certificate(open(os.path.join(fixtures, u01_record["der"]), "rb").read())
    u01_dp = u01_record["distribution_points"]
    other_dp = u01_dp.replace("cn=CRL1P1DP2", "cn=dp99")
    assert other_dp != u01_dp
    ca_name = ca.subject
    dp_name = x509.Name(list(ca_name.rdns) + [x509.RelativeDistinguishedName(
        [x509.NameAttribute(NameOID.COMMON_NAME, "CRL1P1DP2")])])
    ca_ski = ca.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value

    def write(name, data, label):
        with open(os.path.join(out, name + ".der"), "wb") as f:
            f.write(data)
        with open(os.path.join(out, name + ".pem"), "wb") as f:
            f.write(b"-----BEGIN " + label + b"-----\n" + base64.encodebytes(data) + b"-----END " + label + b"-----\n")

    # Certificates: u01 itself, and u01's subject and key under other serials
    # with other distribution points (given as records, or as the DER of the
    # extension's value where python-cryptography writes only the minimal
    # form); one CA certificate.
    def sign_cert(serial, points, subject=None, is_ca=False, path_length=None, second=None, raw_bc=None):
        b = (x509.CertificateBuilder().subject_name(subject or u01.subject).issuer_name(ca_name)
             .public_key(u01.public_key()).serial_number(serial)
             .not_valid_before(datetime.datetime(2025, 3, 2)).not_valid_after(datetime.datetime(2045, 3, 1))
             .add_extension(x509.AuthorityKeyIdentifier.from_issuer_subject_key_identifier(ca_ski), False)
             .add_extension(x509.SubjectKeyIdentifier.from_public_key(u01.public_key()), False))
        if is_ca:
            b = b.add_extension(x509.BasicConstraints(ca=True, path_length=path_length), True)
        if raw_bc is not None:
            b = b.add_extension(x509.UnrecognizedExtension(ExtensionOID.BASIC_CONSTRAINTS, raw_bc), True)
        if isinstance(points, bytes):
            b = b.add_extension(x509.UnrecognizedExtension(ExtensionOID.CRL_DISTRIBUTION_POINTS, points), False)
        elif points is not None:
            b = b.add_extension(x509.CRLDistributionPoints(points), False)
        if second is None:
            return b.sign(ca_key, hashes.SHA256()).public_bytes(serialization.Encoding.DER)
        # A second copy of an extension (RFC 5280 4.2 allows one): the
        # builder refuses one, so it goes in under a stand-in identifier of
        # the same length, renamed in the to-be-signed octets before signing.
        oid, value = second
        b = b.add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier(STAND_IN), value), False)
        tbs = b.sign(ca_key, hashes.SHA256()).tbs_certificate_bytes
        stand_in, real = der.oid(STAND_IN), der.oid(oid.dotted_string)
        assert len(stand_in) == len(real) and tbs.count(stand_in) == 1
        tbs = tbs.replace(stand_in, real)
        signature = ca_key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
        return der.seq(tbs, der.algid(SHA256_RSA, der.null()), der.bits(signature))

    def point(full=None, relative=None, issuer=None, reasons=None):
        return x509.DistributionPoint(full_name=full, relative_name=relative,
                                      reasons=None if reasons is None else frozenset(reasons), crl_issuer=issuer)

    # Reasons a point may be limited to: all eight of RFC 5280 ReasonFlags,
    # keyCompromise (bit 1) to aACompromise (bit 8), and shares of them.
    R = x509.ReasonFlags
    all_eight = [R.key_compromise, R.ca_compromise, R.affiliation_changed, R.superseded,
                 R.cessation_of_operation, R.certificate_hold, R.privilege_withdrawn, R.aa_compromise]
    compromise = all_eight[:2]
    # u01's point as the extension's DER, with its reasons field's BIT STRING
    # contents (unused-bit count, then the bits) as given.
    def u01_point_with_reasons(bit_string):
        return der.seq(der.seq(der.ctx(0, der.ctx(0, uri(u01_dp))), der.tlv(0x81, bit_string)))

    # u01's point for keyCompromise alone, as the extension's DER, and a
    # list of points with it first, the others given as their DER.
    key_point = der.seq(der.ctx(0, der.ctx(0, uri(u01_dp))), der.tlv(0x81, b"\x06\x40"))

    def beside_key_point(*points):
        return der.seq(key_point, *points)

    # The authority's name with its common name written another way, or an
    # empty RDN added: the same authority, not the name it was issued.
    def ca_name_written(cn_tag=None, encode=None, cn_text=None, empty_rdn=False):
        rdns = []
        for r in ca_name.rdns:
            attribute = list(r)[0]
            if attribute.oid == NameOID.COMMON_NAME and (cn_tag is not None or cn_text is not None):
                text = cn_text(attribute.value) if cn_text else attribute.value
                value = der.tlv(cn_tag, encode(text)) if cn_tag is not None else der.utf8(text)
                rdns.append(der.set_of(der.seq(der.oid(OID_CN), value)))
            else:
                rdns.append(contents(x509.Name([r]).public_bytes()))
        if empty_rdn:
            rdns.append(der.tlv(0x31, b""))
        return der.seq(*rdns)

    def issuer_key_point(name_der):
        return der.seq(der.seq(der.tlv(0x81, b"\x06\x40"), der.tlv(0xA2, der.tlv(0xA4, name_der))))

    foreign = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Other CRL Issuer"),
                         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Dalvena"),
                         x509.NameAttribute(NameOID.COUNTRY_NAME, "KR")])
    scope_ca = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Scope Test CA"),
                          x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, "AccreditedCA"),
                          x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Dalvena"),
                          x509.NameAttribute(NameOID.COUNTRY_NAME, "KR")])
    relative = x509.RelativeDistinguishedName([x509.NameAttribute(NameOID.COMMON_NAME, "CRL1P1DP2")])
    certs = {
        "u01": u01.public_bytes(serialization.Encoding.DER),
        # The point as a name relative to the issuer.
        "relative": sign_cert(0x5C0E0001, [point(relative=relative)]),
        # Two points: another directory's URI, then the point as a full
        # directory name.
        "directory": sign_cert(0x5C0E0002, [point(full=[x509.UniformResourceIdentifier(other_dp)]),
                                         point(full=[x509.DirectoryName(dp_name)])]),
        # A point without a name that names only its list's issuer.
        "issuer-only": sign_cert(0x5C0E0003, [point(issuer=[x509.DirectoryName(ca_name)])]),
        # A point without a name whose CRL issuer is not the authority.
        "foreign-issuer": sign_cert(0x5C0E0006, [point(issuer=[x509.DirectoryName(foreign)])]),
        # No distribution points at all.
        "no-points": sign_cert(0x5C0E0004, None),
        # Two points splitting the eight reasons: u01's for the two
        # compromises, the other directory's for the other six.
        "split": sign_cert(0x5C0E0007, [point(full=[x509.UniformResourceIdentifier(u01_dp)], reasons=compromise),
                                     point(full=[x509.UniformResourceIdentifier(other_dp)],
                                           reasons=all_eight[2:])]),
        # u01's point for keyCompromise alone.
        "key-only": sign_cert(0x5C0E0008, [point(full=[x509.UniformResourceIdentifier(u01_dp)],
                                                 reasons=[R.key_compromise])]),
        # u01's point for keyCompromise, then the other directory's for all.
        "key-then-all": sign_cert(0x5C0E0009, [point(full=[x509.UniformResourceIdentifier(u01_dp)],
                                                     reasons=[R.key_compromise]),
                                               point(full=[x509.UniformResourceIdentifier(other_dp)])]),
        # A point without a name for keyCompromise, naming the authority as
        # its CRL issuer.
        "issuer-key-only": sign_cert(0x5C0E000A, [point(issuer=[x509.DirectoryName(ca_name)],
                                                        reasons=[R.key_compromise])]),
        # u01's point for keyCompromise, whose lists another issuer makes.
        "foreign-key-only": sign_cert(0x5C0E000B, [point(full=[x509.UniformResourceIdentifier(u01_dp)],
                                                         issuer=[x509.DirectoryName(foreign)],
                                                         reasons=[R.key_compromise])]),
        # u01's point for all eight reasons: the DER of python-cryptography
        # (nine bits, bit 0 clear), bit 0 set as well, the trailing zero bits
        # written out (BER), and the eighth missing.
        "all-eight": sign_cert(0x5C0E000C, [point(full=[x509.UniformResourceIdentifier(u01_dp)],
                                                  reasons=all_eight)]),
        "all-eight-bit0": sign_cert(0x5C0E000D, u01_point_with_reasons(b"\x07\xff\x80")),
        "all-eight-ber": sign_cert(0x5C0E000E, u01_point_with_reasons(b"\x00\x7f\x80\x00")),
        "seven": sign_cert(0x5C0E000F, [point(full=[x509.UniformResourceIdentifier(u01_dp)],
                                              reasons=all_eight[:7])]),
        # u01's point for keyCompromise beside a point that does not read
        # whole: reasons of unused bits and no octet, of all eight with the
        # unused bits set (no DER), or constructed; a URI
        # holding a NUL, or written as a constructed string, as is a dNSName;
        # an X.400 address whose contents are no TLV; a CRL issuer's URI
        # holding a NUL; a point of neither name nor CRL issuer.
        "key-reasons-no-octet": sign_cert(0x5C0E0010, beside_key_point(
            der.seq(der.ctx(0, der.ctx(0, uri(other_dp))), der.tlv(0x81, b"\x07")))),
        "key-reasons-unused": sign_cert(0x5C0E0021, beside_key_point(
            der.seq(der.ctx(0, der.ctx(0, uri(other_dp))), der.tlv(0x81, b"\x07\x7f\xff")))),
        "key-reasons-constructed": sign_cert(0x5C0E0011, beside_key_point(
            der.seq(der.ctx(0, der.ctx(0, uri(other_dp))), der.tlv(0xA1, der.tlv(0x03, b"\x07\xff\x80"))))),
        "key-uri-nul": sign_cert(0x5C0E0012, beside_key_point(
            der.seq(der.ctx(0, der.ctx(0, der.tlv(0x86, other_dp.encode() + b"\x00x")))))),
        "key-uri-constructed": sign_cert(0x5C0E0013, beside_key_point(
            der.seq(der.ctx(0, der.ctx(0, der.tlv(0xA6, der.octets(other_dp.encode()))))))),
        "key-dns-constructed": sign_cert(0x5C0E0014, beside_key_point(
            der.seq(der.ctx(0, der.ctx(0, der.tlv(0xA2, der.octets(b"crl.example"))))))),
        "key-x400-not-tlv": sign_cert(0x5C0E0015, beside_key_point(
            der.seq(der.ctx(0, der.ctx(0, der.tlv(0xA3, b"\x01")))))),
        "key-issuer-nul": sign_cert(0x5C0E0016, beside_key_point(
            der.seq(der.ctx(0, der.ctx(0, uri(other_dp))),
                    der.tlv(0xA2, der.tlv(0x86, b"ldap://crl.example\x00/issuer"))))),
        "empty-point": sign_cert(0x5C0E0017, der.seq(der.seq(), key_point)),
        # Two distribution-point extensions: the other directory's point for
        # all reasons, then u01's for keyCompromise.
        "two-extensions": sign_cert(0x5C0E0018, der.seq(der.seq(der.ctx(0, der.ctx(0, uri(other_dp))))),
                                    second=(ExtensionOID.CRL_DISTRIBUTION_POINTS, der.seq(key_point))),
        # A point for keyCompromise without a name whose CRL issuer is the
        # authority written another way: the common name as BMPString,
        # T61String or UniversalString, a tab for a space, an empty RDN more.
        "issuer-bmp": sign_cert(0x5C0E0019, issuer_key_point(
            ca_name_written(0x1E, lambda t: t.encode("utf-16-be")))),
        "issuer-t61": sign_cert(0x5C0E001A, issuer_key_point(
            ca_name_written(0x14, lambda t: t.encode("latin-1")))),
        "issuer-universal": sign_cert(0x5C0E001B, issuer_key_point(
            ca_name_written(0x1C, lambda t: t.encode("utf-32-be")))),
        "issuer-tab": sign_cert(0x5C0E001C, issuer_key_point(
            ca_name_written(cn_text=lambda t: t.replace(" ", "\t", 1)))),
        "issuer-empty-rdn": sign_cert(0x5C0E001D, issuer_key_point(ca_name_written(empty_rdn=True))),
        # CA certificates with u01's point whose critical basicConstraints
        # holds a pathLenConstraint of 2^32 (past what the toolkit reads) or
        # 5; and one with basicConstraints twice, empty first, then cA.
        "ca-path-2e32": sign_cert(0x5C0E001E, [point(full=[x509.UniformResourceIdentifier(u01_dp)])],
                                  subject=scope_ca, is_ca=True, path_length=2 ** 32),
        "ca-path-5": sign_cert(0x5C0E001F, [point(full=[x509.UniformResourceIdentifier(u01_dp)])],
                               subject=scope_ca, is_ca=True, path_length=5),
        "bc-twice": sign_cert(0x5C0E0020, [point(full=[x509.UniformResourceIdentifier(u01_dp)])],
                              subject=scope_ca, raw_bc=der.seq(),
                              second=(ExtensionOID.BASIC_CONSTRAINTS, der.seq(b"\x01\x01\xff"))),
        # A CA certificate (basicConstraints cA) with u01's point.
        "ca": sign_cert(0x5C0E0005, [point(full=[x509.UniformResourceIdentifier(u01_dp)])],
                    subject=scope_ca, is_ca=True),
    }
    serials = {}
    for name, data in certs.items():
        write(name, data, b"CERTIFICATE")
        serials[name] = x509.load_der_x509_certificate(data).serial_number

    ca_der = ca_name.public_bytes()
    dp_der = dp_name.public_bytes()
    dp_folded = x509.Name(list(ca_name.rdns) + [x509.RelativeDistinguishedName(
        [x509.NameAttribute(NameOID.COMMON_NAME, "crl1p1dp2", _type=_ASN1Type.PrintableString)])])
    lists = {
        "no-idp": ("u01", []),
        "uri": ("u01", [idp(full=[uri(u01_dp)])]),
        "uri-second": ("u01", [idp(full=[uri(other_dp), uri(u01_dp)])]),
        "uri-other": ("u01", [idp(full=[uri(other_dp)])]),
        "user-only": ("u01", [idp(user=True)]),
        "ca-only": ("u01", [idp(ca=True)]),
        "attributes-only": ("u01", [idp(attributes=True)]),
        "some-reasons": ("u01", [idp(full=[uri(u01_dp)], reasons=b"\x06\x40")]),
        "delta": ("u01", [crls.extension(OID_DELTA, der.integer(6))]),
        "delta-critical": ("u01", [crls.extension(OID_DELTA, der.integer(6), critical=True)]),
        "idp-undecodable": ("u01", [crls.extension(OID_IDP, b"\x30\x03\x81\x01", critical=True)]),
        "uri-no-points": ("no-points", [idp(full=[uri(u01_dp)])]),
        "no-idp-no-points": ("no-points", []),
        "relative-relative": ("relative", [idp(relative=rdn("CRL1P1DP2"))]),
        "relative-directory": ("directory", [idp(relative=rdn("CRL1P1DP2"))]),
        "directory-relative": ("relative", [idp(full=[directory(dp_der)])]),
        "folded-relative": ("relative", [idp(full=[directory(dp_folded.public_bytes())])]),
        "relative-other": ("relative", [idp(relative=rdn("dp99"))]),
        "uri-relative": ("relative", [idp(full=[uri(u01_dp)])]),
        "issuer-issuer": ("issuer-only", [idp(full=[directory(ca_der)])]),
        "uri-issuer": ("issuer-only", [idp(full=[uri(u01_dp)])]),
        "foreign-foreign": ("foreign-issuer", [idp(full=[directory(foreign.public_bytes())])]),
        "user-only-ca": ("ca", [idp(user=True)]),
        "ca-only-ca": ("ca", [idp(ca=True)]),
        "split-uri": ("split", [idp(full=[uri(u01_dp)])]),
        "split-other": ("split", [idp(full=[uri(other_dp)])]),
        "split-no-idp": ("split", []),
        "key-only-uri": ("key-only", [idp(full=[uri(u01_dp)])]),
        "key-only-no-idp": ("key-only", []),
        "key-only-user-only": ("key-only", [idp(user=True)]),
        "key-then-all-uri": ("key-then-all", [idp(full=[uri(u01_dp)])]),
        "key-then-all-other": ("key-then-all", [idp(full=[uri(other_dp)])]),
        "key-then-all-no-idp": ("key-then-all", []),
        "issuer-key-only-issuer": ("issuer-key-only", [idp(full=[directory(ca_der)])]),
        "issuer-key-only-no-idp": ("issuer-key-only", []),
        "foreign-key-only-no-idp": ("foreign-key-only", []),
        "all-eight-uri": ("all-eight", [idp(full=[uri(u01_dp)])]),
        "all-eight-no-idp": ("all-eight", []),
        "all-eight-bit0-uri": ("all-eight-bit0", [idp(full=[uri(u01_dp)])]),
        "all-eight-ber-uri": ("all-eight-ber", [idp(full=[uri(u01_dp)])]),
        "seven-uri": ("seven", [idp(full=[uri(u01_dp)])]),
        "key-reasons-no-octet-no-idp": ("key-reasons-no-octet", []),
        "key-reasons-unused-no-idp": ("key-reasons-unused", []),
        "key-reasons-constructed-no-idp": ("key-reasons-constructed", []),
        "key-uri-nul-no-idp": ("key-uri-nul", []),
        "key-uri-constructed-no-idp": ("key-uri-constructed", []),
        "key-dns-constructed-no-idp": ("key-dns-constructed", []),
        "key-x400-not-tlv-no-idp": ("key-x400-not-tlv", []),
        "key-issuer-nul-no-idp": ("key-issuer-nul", []),
        "key-issuer-nul-user-only": ("key-issuer-nul", [idp(user=True)]),
        "empty-point-no-idp": ("empty-point", []),
        "two-extensions-no-idp": ("two-extensions", []),
        "issuer-bmp-no-idp": ("issuer-bmp", []),
        "issuer-t61-no-idp": ("issuer-t61", []),
        "issuer-universal-no-idp": ("issuer-universal", []),
        "issuer-tab-no-idp": ("issuer-tab", []),
        "issuer-empty-rdn-no-idp": ("issuer-empty-rdn", []),
        "user-only-ca-path-2e32": ("ca-path-2e32", [idp(user=True)]),
        "user-only-ca-path-5": ("ca-path-5", [idp(user=True)]),
        "ca-only-ca-path-2e32": ("ca-path-2e32", [idp(ca=True)]),
        "ca-only-ca-path-5": ("ca-path-5", [idp(ca=True)]),
        "user-only-bc-twice": ("bc-twice", [idp(user=True)]),
    }
    aki = (ca_ski.digest, ca.issuer.public_bytes(), ca.serial_number)
    for name, (cert, extensions) in lists.items():
        for suffix, revoked in (("listed", [serials[cert], BYSTANDER]), ("clear", [BYSTANDER])):
            plan = dict(this=THIS, next=NEXT, number=40, extensions=extensions,
                        revoked=[(s, datetime.datetime(2025, 12, 1), None) for s in sorted(revoked)])
            data, _ = crls.make_crl(plan, ca_der, ca_key, aki)
            write("%s-%s" % (name, suffix), data, b"X509 CRL")
    return 0


if __name__ == "__main__":
    sys.exit(main())
