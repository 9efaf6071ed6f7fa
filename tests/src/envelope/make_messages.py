"""Enveloped-data messages built by hand, for the cases OpenSSL does not
make: NULL or absent SEED parameters (the fixed IV), damaged parameters and
ciphertexts, recipients of other kinds, a recipient named by a different
issuer, a content key of the wrong size.

usage: make_messages.py <case>[,<case>...] <recipient certificate DER> <content hex>
Prints the ContentInfo DER of each case in hex, one line per case. Needs python3-cryptography (SEED)."""
import os
import sys
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
import der  # noqa: E402

warnings.simplefilter("ignore")
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import padding as sympad  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

FIXED_IV = b"5093718246650913"
SEED_CBC = "1.2.410.200004.1.4"


def seed_cbc(key, iv, data):
    p = sympad.PKCS7(128).padder()
    data = p.update(data) + p.finalize()
    e = Cipher(algorithms.SEED(key), modes.CBC(iv)).encryptor()
    return e.update(data) + e.finalize()


def main():
    cases, cert_path, content_hex = sys.argv[1:4]
    content = bytes.fromhex(content_hex)
    cert = x509.load_der_x509_certificate(open(cert_path, "rb").read())
    for case in cases.split(","):
        print(message(case, cert, content))


def message(case, cert, content):
    key = os.urandom(24 if case == "key-24" else 16)
    iv = FIXED_IV if case in ("null-params", "absent-params") else os.urandom(16)
    ciphertext = seed_cbc(key[:16], iv, content)

    issuer = cert.issuer.public_bytes()
    if case == "serial-only":
        issuer = der.seq(der.tlv(0x31, der.seq(der.oid("2.5.4.3"), der.utf8("rebuilt name"))))
    ias = der.seq(issuer, der.integer(cert.serial_number))
    wrapped = cert.public_key().encrypt(key, padding.PKCS1v15())
    ktri = der.seq(der.integer(0), ias, der.algid("1.2.840.113549.1.1.1", der.null()), der.octets(wrapped))
    recipients = [ktri]
    if case == "skid-first":
        # A ktri naming a key identifier whose octets look like our serial.
        skid = der.tlv(0x80, der.integer_content(cert.serial_number))
        recipients = [der.seq(der.integer(2), skid, der.algid("1.2.840.113549.1.1.1", der.null()),
                              der.octets(os.urandom(256))), ktri]
    if case == "kekri-first":
        kekri = der.tlv(0xA2, der.integer(4) + der.seq(der.octets(b"kek")) +
                        der.algid("2.16.840.1.101.3.4.1.5") + der.octets(os.urandom(24)))
        recipients = [kekri, ktri]
    if case == "no-recipients":
        recipients = []

    params = {
        "null-params": der.null(),
        "absent-params": None,
        "iv-short": der.octets(iv[:1]),
        "iv-long": der.octets(iv + b"\x00"),
        "iv-integer": der.integer(5),
    }.get(case, der.octets(iv))
    algorithm = "1.3.14.3.2.7" if case == "des-cbc" else SEED_CBC
    if case == "cipher-15":
        ciphertext = ciphertext[:15]
    eci = [der.oid("1.2.840.113549.1.7.1"), der.algid(algorithm, params)]
    if case != "no-content":
        eci.append(der.tlv(0x80, ciphertext))
    # Recipients in the order given (other kinds first), not sorted.
    enveloped = der.seq(der.integer(0), der.tlv(0x31, b"".join(recipients)), der.seq(*eci))
    if case == "bare":
        return enveloped.hex()
    return der.seq(der.oid("1.2.840.113549.1.7.3"), der.ctx(0, enveloped)).hex()


main()
