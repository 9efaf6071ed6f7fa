"""Hostile certificates for bench/compare_hostile.py, written as raw DER
(python standard library only; nothing is signed: the signature is filler,
as the measured operations never verify it). Each is at most 1 MB:

  serial-65k         a 65,025-octet serial number (a 65 KB certificate)
  issuer-serial-31k  an authority key identifier with a 31 KB
                     authorityCertSerialNumber
  key-1m             a 1 MB subjectPublicKey
  signature-1m       a 1 MB signature
  othername-1m       a subject alternative name of one 1 MB otherName
  dnsnames-1m        a subject alternative name of 55,000 dNSNames
  policies-1m        30,000 certificate policies, each with a CPS pointer
  rdns-1m            subject and issuer of 28,000 RDNs of one attribute each
  extensions-1m      75,000 unknown non-critical extensions
  rdn-6000           subject and issuer of one RDN of 6,000 attributes
                     (180 KB), the same set in another order

make(folder) writes them and answers {name: path}."""
import os

MAX = 1 << 20


def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        head = bytes([tag, n])
    else:
        octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([tag, 0x80 | len(octets)]) + octets
    return head + content


def seq(*parts):
    return tlv(0x30, b"".join(parts))


def oid(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    out = bytes([40 * arcs[0] + arcs[1]])
    for a in arcs[2:]:
        chunk = [a & 0x7F]
        a >>= 7
        while a:
            chunk.insert(0, 0x80 | (a & 0x7F))
            a >>= 7
        out += bytes(chunk)
    return tlv(0x06, out)


def integer(content):
    return tlv(0x02, content)


def utf8(text):
    return tlv(0x0C, text.encode())


SHA256_RSA = seq(oid("1.2.840.113549.1.1.11"), b"\x05\x00")
CN = "2.5.4.3"


def name(rdns):
    """rdns: lists of (type OID, DER value)."""
    return seq(*[tlv(0x31, b"".join(seq(oid(t), v) for t, v in rdn)) for rdn in rdns])


def extension(dotted, value, critical=False):
    return seq(oid(dotted), b"\x01\x01\xff" if critical else b"", tlv(0x04, value))


def certificate(serial=b"\x01", subject=None, issuer=None, key=None, signature=None, extensions=()):
    subject = subject or name([[(CN, utf8("hostile"))]])
    issuer = issuer or subject
    # A well-formed RSAPublicKey (a 2048-bit modulus of filler): OpenSSL's
    # self-signed test needs a key it can read.
    key = key or seq(integer(b"\x00\xc5" + filler(255)), integer(b"\x01\x00\x01"))
    spki = seq(seq(oid("1.2.840.113549.1.1.1"), b"\x05\x00"), tlv(0x03, b"\x00" + key))
    validity = seq(tlv(0x17, b"200101000000Z"), tlv(0x17, b"400101000000Z"))
    parts = [tlv(0xA0, integer(b"\x02")), integer(serial), SHA256_RSA, issuer, validity, subject, spki]
    if extensions:
        parts.append(tlv(0xA3, seq(*extensions)))
    tbs = seq(*parts)
    return seq(tbs, SHA256_RSA, tlv(0x03, b"\x00" + (signature or bytes(256))))


def filler(n):
    return bytes((i * 7 + (i >> 8)) & 0xFF for i in range(n))


def _rdn_6000():
    attributes = [(CN, utf8("v%05d" % i)) for i in range(6000)]
    return certificate(subject=name([attributes]), issuer=name([attributes[::-1]]))


_BIG = MAX - 4096  # room for the rest of the certificate
_CPS = seq(oid("1.3.6.1.5.5.7.2.1"), tlv(0x16, b"http://c"))

# name -> maker, in the order of the table.
CASES = {
    "serial-65k": lambda: certificate(serial=b"\x7f" + filler(65024)),
    "issuer-serial-31k": lambda: certificate(extensions=[extension(
        "2.5.29.35", seq(tlv(0x80, bytes(20)), tlv(0x82, b"\x7f" + filler(31 * 1024 - 1))))]),
    "key-1m": lambda: certificate(key=filler(_BIG)),
    "signature-1m": lambda: certificate(signature=filler(_BIG)),
    "othername-1m": lambda: certificate(extensions=[extension("2.5.29.17", seq(
        tlv(0xA0, oid("1.2.3.4") + tlv(0xA0, tlv(0x04, filler(_BIG - 32))))))]),
    "dnsnames-1m": lambda: certificate(extensions=[extension("2.5.29.17", tlv(0x30, b"".join(
        tlv(0x82, b"n%07d.example" % i) for i in range(55000))))]),
    "policies-1m": lambda: certificate(extensions=[extension("2.5.29.32", tlv(0x30, b"".join(
        seq(oid("1.2.3.%d" % i), seq(_CPS)) for i in range(30000))))]),
    "rdns-1m": lambda: certificate(subject=name([[(CN, utf8("n%05d" % i))] for i in range(28000)])),
    "extensions-1m": lambda: certificate(extensions=[extension("1.2.3.4.%d" % i, b"\x05\x00")
                                                     for i in range(75000)]),
    "rdn-6000": _rdn_6000,
}
NAMES = tuple(CASES)


def make(folder, names=NAMES):
    """Writes the certificates named into folder; answers {name: path}."""
    paths = {}
    for label in names:
        der = CASES[label]()
        if len(der) > MAX:
            raise SystemExit("hostile_certs: %s is %d bytes, over 1 MB" % (label, len(der)))
        path = os.path.join(folder, label + ".der")
        with open(path, "wb") as f:
            f.write(der)
        paths[label] = path
    return paths



# ---- Large inputs, beyond the 1 MB of the table above ----------------------
#   rdn-100k, rdn-1m  a subject of one RDN of 100,000 / 1,000,000 distinct
#                     common names in shuffled order (1.7 MB / 17 MB)
#   dn-reverse-1.5m   the DN text "cn=a," 300,000 times (1.5 MB), for
#                     ASN_dnReverse
#   names-1000, names-4000
#                     a subject alternative name of 1,000 / 4,000 distinct
#                     dNSNames of 255 characters (259 KB / 1 MB), and beside
#                     it (.txt) a text of 100 characters a name (100 / 400 KB)
#                     that holds every name, for the name constraint check
def rdn_values(count):
    import random
    head = seq(oid(CN), utf8("v0000000"))[:-8]  # every value is 8 characters long
    values = [head + b"v%07d" % i for i in range(count)]
    random.Random(count).shuffle(values)
    return certificate(subject=tlv(0x30, tlv(0x31, b"".join(values))), issuer=name([[(CN, utf8("issuer"))]]))


def names_and_text(count):
    """count distinct names of 255 characters, each "a" but for one letter
    (b, c, ...) at some position, and a text of 100 * count characters: a
    run of "a" followed by each letter used and 254 "a" after it, so every
    name is found, and only at the end. A search of the text per name then
    compares a long prefix at each position of the run."""
    letters = "bcdefghijklmnopqrstuvwxyz"[:(count + 254) // 255]
    names = [("a" * j + m + "a" * (254 - j)).encode() for m in letters for j in range(255)][:count]
    tail = "".join(m + "a" * 254 for m in letters)
    return names, ("a" * max(100 * count - len(tail), 254) + tail).encode()


def dns_names(count):
    """A certificate whose subject alternative name holds the names of
    names_and_text(count), as dNSNames, and the text."""
    names, text = names_and_text(count)
    der = certificate(extensions=[extension("2.5.29.17", tlv(0x30, b"".join(tlv(0x82, n) for n in names)))])
    return der, text


LARGE = {
    "rdn-100k": lambda: rdn_values(100000),
    "rdn-1m": lambda: rdn_values(1000000),
    "dn-reverse-1.5m": lambda: b"cn=a," * 300000,
    "names-1000": lambda: dns_names(1000),
    "names-4000": lambda: dns_names(4000),
}


def make_large(folder, names=tuple(LARGE)):
    """Writes the large inputs named into folder; answers {name: path}."""
    paths = {}
    for label in names:
        made = LARGE[label]()
        if isinstance(made, tuple):  # a certificate and its text
            made, text = made
            with open(os.path.join(folder, label + ".txt"), "wb") as f:
                f.write(text)
        path = os.path.join(folder, label + (".txt" if label.startswith("dn-") else ".der"))
        with open(path, "wb") as f:
            f.write(made)
        paths[label] = path
    return paths


if __name__ == "__main__":
    import sys
    for label, path in make(sys.argv[1] if len(sys.argv) > 1 else ".").items():
        print(label, os.path.getsize(path), path)
