"""Signed-data messages whose certificate set uses the [1] form (a user
certificate with its certification path), built by hand: OpenSSL writes
none. Every signature is RSASSA-PKCS1-v1_5 with SHA-256 over the content
itself (no signed attributes).

usage: make_path_messages.py <content hex> <u01 cert> <u01 key> <u02 cert>
       <u02 key> <root cert> <root key>     (DER certificates; keys DER or PEM)
Prints "<name> <hex>" lines:
  stranger     a fresh self-signed certificate of a name no fixture has
  forged       signed by the stranger (issuer and serial); the set is
               [1] {stranger, no path}, [1] {u01, no path}
  two-by-path  signers u01 (issuer and serial) and u02 (subject key
               identifier); the set is [1] {u02, path root}, [1] {u01, path
               root}: in the other order, with a path
  path-signer  signed by root, which is only in a path: [1] {u01, path root}
  mixed        signed by u01; the set is root as a certificate entry, then
               [1] {u01, no path}
Needs python3-cryptography."""
import datetime
import os
import sys
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
import der  # noqa: E402

warnings.simplefilter("ignore")
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding, rsa  # noqa: E402
from cryptography.x509.oid import NameOID  # noqa: E402

SHA256 = "2.16.840.1.101.3.4.2.1"
SHA256_RSA = "1.2.840.113549.1.1.11"


def stranger():
    """A self-signed RSA certificate (and its key) for an unrelated name."""
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "ZZ"),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Elsewhere"),
                      x509.NameAttribute(NameOID.COMMON_NAME, "Unrelated Signer")])
    start = datetime.datetime(2024, 1, 1)
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(0x5A17).not_valid_before(start).not_valid_after(start + datetime.timedelta(days=9000))
            .sign(key, hashes.SHA256()))
    return cert, key


def cert_der(cert):
    return cert.public_bytes(serialization.Encoding.DER)


def with_path(user, path):
    """The [1] IMPLICIT Certificates entry: the user certificate and its path."""
    return der.ctx(1, cert_der(user) + der.seq(*[cert_der(c) for c in path]))


def by_issuer(cert):
    return der.seq(cert.issuer.public_bytes(), der.integer(cert.serial_number))


def by_key_id(cert):
    ski = cert.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value.digest
    return der.tlv(0x80, ski)


def signer_info(sid, key, content, version=1):
    signature = key.sign(content, padding.PKCS1v15(), hashes.SHA256())
    return der.seq(der.integer(version), sid, der.algid(SHA256, der.null()),
                   der.algid(SHA256_RSA, der.null()), der.octets(signature))


def signed_data(content, entries, signers):
    # The entries and signers stay in the order given (a reader must not rely
    # on it), so they are not sorted as DER would.
    body = der.seq(der.integer(1), der.set_of(der.algid(SHA256, der.null())),
                   der.seq(der.oid("1.2.840.113549.1.7.1"), der.ctx(0, der.octets(content))),
                   der.ctx(0, b"".join(entries)), der.tlv(0x31, b"".join(signers)))
    return der.seq(der.oid("1.2.840.113549.1.7.2"), der.ctx(0, body))


def load_key(path):
    data = open(path, "rb").read()
    if data.startswith(b"-----"):
        return serialization.load_pem_private_key(data, None)
    return serialization.load_der_private_key(data, None)


def main():
    content = bytes.fromhex(sys.argv[1])
    u01, u02, root = (x509.load_der_x509_certificate(open(p, "rb").read()) for p in sys.argv[2:8:2])
    u01_key, u02_key, root_key = (load_key(p) for p in sys.argv[3:8:2])
    other, other_key = stranger()
    messages = {
        "stranger": cert_der(other),
        "forged": signed_data(content, [with_path(other, []), with_path(u01, [])],
                              [signer_info(by_issuer(other), other_key, content)]),
        "two-by-path": signed_data(content, [with_path(u02, [root]), with_path(u01, [root])],
                                   [signer_info(by_issuer(u01), u01_key, content),
                                    signer_info(by_key_id(u02), u02_key, content, version=3)]),
        "path-signer": signed_data(content, [with_path(u01, [root])],
                                   [signer_info(by_issuer(root), root_key, content)]),
        "mixed": signed_data(content, [cert_der(root), with_path(u01, [])],
                             [signer_info(by_issuer(u01), u01_key, content)]),
    }
    for name, value in messages.items():
        print(name, value.hex())


if __name__ == "__main__":
    main()
