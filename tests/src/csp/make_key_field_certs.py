"""Certificates whose public key must be read from its own field: each carries
a second key, another key's SubjectPublicKeyInfo, in a place an octet search
would meet first.

  make_key_field_certs.py <fixture folder> <output folder>

The holder's key is u01's, the other key u02's. Written (each as .der and
.pem, CRLs as .der):

  leaf-trap        issued and signed by the fixtures' Dalvena authority to
                   the holder's key; its subject has one more RDN whose value
                   is the other key's SubjectPublicKeyInfo
  ca-trap          a self-signed CA (the Quenbar authority's key) whose
                   subject carries the other key's SubjectPublicKeyInfo
  ca-trap-real     a child of ca-trap signed by ca-trap's key
  ca-trap-other    the same child signed by the other key
  crl-trap-real    a CRL of ca-trap signed by ca-trap's key
  crl-trap-other   the same CRL signed by the other key
  ca-bare          a self-signed CA (the Pirolex authority's key) whose
                   AlgorithmIdentifier has no parameters (rsaEncryption
                   without NULL)
  ca-bare-real     a child of ca-bare signed by ca-bare's key
  ca-bare-other    the same child signed by the other key
  other-spki.der   the other key's SubjectPublicKeyInfo (with NULL)

Everything is written by hand with the fixtures' DER writer
(tools/fixtures/der.py) and signed with python-cryptography (PKCS #1 v1.5,
SHA-256): the cryptography package writes no name with a SEQUENCE value and
no key without NULL parameters."""

import base64
import json
import os
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
import der  # noqa: E402

RSA_ENCRYPTION = "1.2.840.113549.1.1.1"
SHA256_RSA = "1.2.840.113549.1.1.11"
OID_CN, OID_O, OID_C = "2.5.4.3", "2.5.4.10", "2.5.4.6"
# The attribute that carries the other key: any type does; this one
# (x500UniqueIdentifier) is one OpenSSL prints without complaint.
OID_CARRIER = "2.5.4.45"
OID_BASIC_CONSTRAINTS = "2.5.29.19"
NOT_BEFORE, NOT_AFTER = "250302000000Z", "450301000000Z"
THIS_UPDATE, NEXT_UPDATE = "260101000000Z", "360101000000Z"


def spki(key, with_null=True):
    """The SubjectPublicKeyInfo of an RSA key, with or without NULL
    parameters."""
    rsa_public_key = key.public_key().public_bytes(serialization.Encoding.DER,
                                                   serialization.PublicFormat.PKCS1)
    return der.seq(der.algid(RSA_ENCRYPTION, der.null() if with_null else None), der.bits(rsa_public_key))


def rdn(oid, value):
    return der.set_of(der.seq(der.oid(oid), value))


def name(cn, carried=None):
    """A name C, O, CN and, when given, one more RDN carrying `carried`."""
    rdns = [rdn(OID_C, der.printable("KR")), rdn(OID_O, der.utf8("MORV")), rdn(OID_CN, der.utf8(cn))]
    if carried is not None:
        rdns.append(rdn(OID_CARRIER, carried))
    return der.seq(*rdns)


def with_rdn(name_der, carried):
    """name_der with one more RDN, carrying `carried`, at its end."""
    n = name_der[1]
    body = name_der[2:] if n < 0x80 else name_der[2 + (n & 0x7F):]
    return der.tlv(0x30, body + rdn(OID_CARRIER, carried))


def utc(text):
    return der.tlv(0x17, text.encode("ascii"))


def sign(signer, tbs):
    signature = signer.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    return der.seq(tbs, der.algid(SHA256_RSA, der.null()), der.bits(signature))


def certificate(serial, issuer, subject, key_info, signer, ca=False):
    extensions = []
    if ca:
        extensions.append(der.seq(der.oid(OID_BASIC_CONSTRAINTS), der.tlv(0x01, b"\xff"),
                                  der.octets(der.seq(der.tlv(0x01, b"\xff")))))
    fields = [der.ctx(0, der.integer(2)), der.integer(serial), der.algid(SHA256_RSA, der.null()), issuer,
              der.seq(utc(NOT_BEFORE), utc(NOT_AFTER)), subject, key_info]
    if extensions:
        fields.append(der.ctx(3, der.seq(*extensions)))
    return sign(signer, der.seq(*fields))


def crl(issuer, signer):
    return sign(signer, der.seq(der.integer(1), der.algid(SHA256_RSA, der.null()), issuer, utc(THIS_UPDATE),
                                utc(NEXT_UPDATE)))


def main():
    fixtures, out = sys.argv[1], sys.argv[2]
    manifest = json.load(open(os.path.join(fixtures, "manifest.json"), encoding="utf-8"))

    def private_key(path):
        data = open(os.path.join(fixtures, path), "rb").read()
        if path.endswith(".pem"):
            return serialization.load_pem_private_key(data, None)
        return serialization.load_der_private_key(data, None)

    def authority(label):
        record = manifest["authorities"][label]
        cert = open(os.path.join(fixtures, record["der"]), "rb").read()
        return cert, private_key(record["key"])

    holder = private_key(manifest["certificates"]["u01"]["rsa_private_key"])
    other = private_key(manifest["certificates"]["u02"]["rsa_private_key"])
    other_spki = spki(other)

    def write(label, data, pem=True):
        with open(os.path.join(out, label + ".der"), "wb") as f:
            f.write(data)
        if pem:
            with open(os.path.join(out, label + ".pem"), "wb") as f:
                f.write(b"-----BEGIN CERTIFICATE-----\n" + base64.encodebytes(data) + b"-----END CERTIFICATE-----\n")

    write("other-spki", other_spki, pem=False)

    # The holder's certificate from Dalvena, with the other key in its
    # subject; its issuer is Dalvena's subject as Dalvena's certificate
    # writes it.
    dalvena_der, dalvena_key = authority("Dalvena")
    u01 = open(os.path.join(fixtures, manifest["certificates"]["u01"]["der"]), "rb").read()
    write("leaf-trap", certificate(0x4B1F0001, subject_of(dalvena_der), with_rdn(subject_of(u01), other_spki),
                                   spki(holder), dalvena_key))

    # A CA carrying the other key in its subject, its children and CRLs.
    _, trap_key = authority("Quenbar")
    trap_name = name("Key Field Test CA", carried=other_spki)
    write("ca-trap", certificate(0x4B1F0002, trap_name, trap_name, spki(trap_key), trap_key, ca=True))
    child = name("Key Field Child")
    write("ca-trap-real", certificate(0x4B1F0003, trap_name, child, spki(holder), trap_key))
    write("ca-trap-other", certificate(0x4B1F0003, trap_name, child, spki(holder), other))
    write("crl-trap-real", crl(trap_name, trap_key), pem=False)
    write("crl-trap-other", crl(trap_name, other), pem=False)

    # A CA whose key names rsaEncryption without parameters, and its
    # children.
    _, bare_key = authority("Pirolex")
    bare_name = name("Key Field Test CA 2")
    write("ca-bare", certificate(0x4B1F0004, bare_name, bare_name, spki(bare_key, with_null=False), bare_key,
                                 ca=True))
    write("ca-bare-real", certificate(0x4B1F0005, bare_name, child, spki(holder), bare_key))
    write("ca-bare-other", certificate(0x4B1F0005, bare_name, child, spki(holder), other))


def subject_of(cert):
    """The subject Name element of a DER certificate."""
    tbs = der_fields(der_contents(der_fields(der_contents(cert))[0]))
    return tbs[5] if tbs[0][0] == 0xA0 else tbs[4]


def der_contents(element):
    """The contents octets of one DER element (definite length)."""
    n = element[1]
    if n < 0x80:
        return element[2:2 + n]
    k = n & 0x7F
    size = int.from_bytes(element[2:2 + k], "big")
    return element[2 + k:2 + k + size]


def der_fields(contents):
    """The elements, whole, of a constructed value's contents."""
    fields = []
    while contents:
        n = contents[1]
        k = 0 if n < 0x80 else n & 0x7F
        size = n if n < 0x80 else int.from_bytes(contents[2:2 + k], "big")
        fields.append(contents[:2 + k + size])
        contents = contents[2 + k + size:]
    return fields


if __name__ == "__main__":
    main()
