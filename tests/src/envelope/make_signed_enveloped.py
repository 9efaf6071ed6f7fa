"""Signed-and-enveloped messages built by hand (OpenSSL makes none).

usage: make_signed_enveloped.py <case>[,<case>...] <signer certificate DER>
       <signer RSA key DER> <recipient certificate DER> <content hex>
Prints one ContentInfo DER in hex per case:
  v2-padding   variant 2 (signature in the clear, signed attributes) under a
               content key for which the SEED-CBC decryption of the signature
               ends in valid PKCS padding
  six-signers  the same SignerInfo six times
  no-signers   an empty SignerInfos
  path-forged  variant 2 signed by a stranger (a fresh self-signed
               certificate); the certificate set is [1] {stranger, no path},
               [1] {the signer certificate given, no path}
  time-once    variant 2 whose signed attributes carry a signingTime
               (UTCTime 240102030405Z)
  time-twice   the same with two signingTime attributes (2024-01-02, then
               1999-12-31)
  time-month-13  the same with one signingTime "241399996099Z"
Needs python3-cryptography (SEED)."""
import hashlib
import os
import sys
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "cms"))
import der  # noqa: E402
import make_path_messages as path_form  # noqa: E402

warnings.simplefilter("ignore")
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives import padding as sympad  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

SEED_CBC = "1.2.410.200004.1.4"
SHA256 = "2.16.840.1.101.3.4.2.1"


def seed(key, iv, data, encrypt):
    c = Cipher(algorithms.SEED(key), modes.CBC(iv))
    if encrypt:
        p = sympad.PKCS7(128).padder()
        data = p.update(data) + p.finalize()
        e = c.encryptor()
        return e.update(data) + e.finalize()
    d = c.decryptor()
    return d.update(data) + d.finalize()


def valid_padding(block):
    n = block[-1]
    return 1 <= n <= 16 and block[-n:] == bytes([n]) * n


def message(case, signer, signer_key, recipient, content):
    certificates = signer.public_bytes(serialization.Encoding.DER)
    if case == "path-forged":
        carried = signer
        signer, signer_key = path_form.stranger()
        certificates = path_form.with_path(signer, []) + path_form.with_path(carried, [])
    times = {"time-once": ["240102030405Z"], "time-twice": ["240102000000Z", "991231000000Z"],
             "time-month-13": ["241399996099Z"]}.get(case, [])
    parts = [der.seq(der.oid("1.2.840.113549.1.9.3"), der.set_of(der.oid("1.2.840.113549.1.7.1"))),
             der.seq(der.oid("1.2.840.113549.1.9.4"), der.set_of(der.octets(hashlib.sha256(content).digest())))]
    parts += [der.seq(der.oid("1.2.840.113549.1.9.5"), der.set_of(der.tlv(0x17, t.encode("ascii")))) for t in times]
    attrs = der.set_of(*parts)
    signature = signer_key.sign(attrs, padding.PKCS1v15(), hashes.SHA256())
    iv = os.urandom(16)
    while True:
        key = os.urandom(16)
        if case != "v2-padding" or valid_padding(seed(key, iv, signature, False)):
            break
    ias = der.seq(signer.issuer.public_bytes(), der.integer(signer.serial_number))
    signer_info = der.seq(der.integer(1), ias, der.algid(SHA256, der.null()), der.tlv(0xA0, b"".join(sorted(parts))),
                          der.algid("1.2.840.113549.1.1.11", der.null()), der.octets(signature))
    signers = {"six-signers": [signer_info] * 6, "no-signers": []}.get(case, [signer_info])
    rid = der.seq(recipient.issuer.public_bytes(), der.integer(recipient.serial_number))
    ktri = der.seq(der.integer(0), rid, der.algid("1.2.840.113549.1.1.1", der.null()),
                   der.octets(recipient.public_key().encrypt(key, padding.PKCS1v15())))
    eci = der.seq(der.oid("1.2.840.113549.1.7.1"), der.algid(SEED_CBC, der.octets(iv)),
                  der.tlv(0x80, seed(key, iv, content, True)))
    sed = der.seq(der.integer(1), der.set_of(ktri), der.set_of(der.algid(SHA256, der.null())), eci,
                  der.tlv(0xA0, certificates),
                  der.tlv(0x31, b"".join(signers)))
    return der.seq(der.oid("1.2.840.113549.1.7.4"), der.ctx(0, sed)).hex()


def main():
    cases, signer_path, key_path, recipient_path, content_hex = sys.argv[1:6]
    signer = x509.load_der_x509_certificate(open(signer_path, "rb").read())
    signer_key = serialization.load_der_private_key(open(key_path, "rb").read(), None)
    recipient = x509.load_der_x509_certificate(open(recipient_path, "rb").read())
    for case in cases.split(","):
        print(message(case, signer, signer_key, recipient, bytes.fromhex(content_hex)))


main()
