"""Signed-data messages whose signed attributes are large: besides the
content type and the message digest, each signer carries a filler attribute
(type 1.3.6.1.4.1.55555.1.1) that pads the [0] signed-attributes element to
an exact size. Every signature is RSASSA-PKCS1-v1_5 with SHA-256 over the
DER of the attributes (tagged SET OF), so a reader that accepts the size
verifies the message.

usage: make_attribute_messages.py <content hex> <cert> <key> [name=size ...]
       (DER certificate; key DER or PEM)
  name=SIZE          the element is exactly SIZE octets, padded by one
                     OCTET STRING value
  name=nulls:COUNT   the filler holds COUNT NULL values
  name=none          no filler attribute
  each followed by any of (comma-separated):
  time=T+T/T         signingTime attributes besides: one per "/"-separated
                     group, holding the "+"-separated values of the group;
                     a value of 13 characters is a UTCTime, of 15 or more
                     (a zone or a fraction after the seconds) a
                     GeneralizedTime, anything else an INTEGER of its hex
  indefinite         the ContentInfo, its [0], the SignedData, the SET OF
                     SignerInfo and the SignerInfo get indefinite lengths (BER)
  long=N             the [0] signed attributes and both versions write their
                     length in N octets (leading zeros)
  deep=N             the SignedData's digest algorithm carries parameters of N
                     nested indefinite-length SEQUENCEs around a NULL (the
                     algorithm and its SET are then written as the others)
  signers=N          N SignerInfos, each the same signer
  extra=N            N more SignerInfos after them, each the least that reads
                     as one (no attributes, an empty signature)
  attributes-ber     the [0] signed attributes get an indefinite length (with
                     nulls:COUNT, the filler attribute and its values too)
  set-ber            the SET OF SignerInfo gets an indefinite length
  eoc=HEX            the end-of-contents closing [0] and the SET OF
                     SignerInfo, where indefinite, is HEX (a malformed one)
  overrun            (with nulls:COUNT) the [0] header counts only the opening
                     of an attribute (A0 0F 30 80 <type> 31 80): its COUNT
                     NULL values and the two end-of-contents that close it
                     follow outside [0]
  cut=N              the last N octets of the message are left out
Prints "<name> <hex>" lines, in the order given.
Needs python3-cryptography."""
import os
import sys
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
import der  # noqa: E402

warnings.simplefilter("ignore")
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding  # noqa: E402

import make_path_messages as base  # noqa: E402

DATA = "1.2.840.113549.1.7.1"
FILLER = "1.3.6.1.4.1.55555.1.1"
SIGNING_TIME = "1.2.840.113549.1.9.5"


def attribute(dotted, values):
    return der.seq(der.oid(dotted), der.set_of(*values))


def time_value(text):
    if len(text) == 13:
        return der.tlv(0x17, text.encode("ascii"))
    if len(text) >= 15 and text[14] in "Z.+-":
        return der.tlv(0x18, text.encode("ascii"))
    return der.tlv(0x02, bytes.fromhex(text))


def attributes(content, filler_values, times=()):
    """Content type, message digest, a signingTime attribute for each group
    of `times` (lists of value texts) and, unless `filler_values` is None,
    the filler."""
    digest = hashes.Hash(hashes.SHA256())
    digest.update(content)
    found = [attribute("1.2.840.113549.1.9.3", [der.oid(DATA)]),
             attribute("1.2.840.113549.1.9.4", [der.octets(digest.finalize())])]
    found += [attribute(SIGNING_TIME, [time_value(t) for t in group]) for group in times]
    if filler_values is not None:
        found.append(attribute(FILLER, filler_values))
    return found


def signed_attributes(content, size, times=()):
    """The contents of the SET OF Attribute (DER order) for one size: an
    octet count, "nulls:COUNT" or "none"."""
    if size == "none":
        return b"".join(sorted(attributes(content, None, times)))
    if size.startswith("nulls:"):
        return b"".join(sorted(attributes(content, [der.null()] * int(size[6:]), times)))
    target = int(size)
    # Move the padding by what the element lacks or has too much until it has
    # the size asked for (the headers' sizes follow a few steps behind); a
    # size that only a length header changing its own size would give is
    # refused.
    pad = 0
    for _ in range(8):
        body = b"".join(sorted(attributes(content, [der.octets(b"\x5a" * pad)], times)))
        size = len(der.ctx(0, body))
        if size == target:
            return body
        pad += target - size
        if pad < 0:
            break
    raise SystemExit("no padding gives an element of %d octets" % target)


def overrun_attributes(nulls):
    """The [0] of the overrun form, A0 0F: it counts only the opening of an
    attribute (a message digest, whose type has 9 octets); the attribute's
    NULL values and its two end-of-contents follow outside."""
    opening = b"\x30\x80" + der.oid("1.2.840.113549.1.9.4") + b"\x31\x80"
    return der.tlv(0xA0, opening) + der.null() * nulls + b"\0\0\0\0"


def indefinite_attributes(content, nulls, eoc):
    """The [0] of attributes-ber with nulls:COUNT: the filler attribute and
    its SET of values get indefinite lengths too, so that a reader meets its
    values one by one until the [0] ends."""
    kept = b"".join(sorted(attributes(content, [])[:2]))
    filler = b"\x30\x80" + der.oid(FILLER) + b"\x31\x80" + der.null() * nulls + b"\0\0\0\0"
    return b"\xa0\x80" + kept + filler + eoc


def least_signer(cert):
    """A SignerInfo with nothing but what the decoder requires."""
    return der.seq(der.integer(1), base.by_issuer(cert), der.algid(base.SHA256, der.null()),
                   der.algid(base.SHA256_RSA, der.null()), der.octets(b""))


def message(content, cert, key, body, indefinite, octets=0, depth=0, signers=1, extra=0,
            attributes_ber=False, set_ber=False, eoc=b"\0\0", attributes_element=None):
    """The message of one signer (repeated `signers` times) in the forms the
    usage names: `octets` is long=N, `depth` deep=N, `extra` extra=N,
    `attributes_ber`, `set_ber` and `eoc` their namesakes; a given
    `attributes_element` stands for the [0] as it is (the signature is still
    over `body`)."""

    def wrap(tag, *parts, ber=False, end=b"\0\0"):
        if indefinite or ber:
            return bytes([tag, 0x80]) + b"".join(parts) + end
        return der.tlv(tag, b"".join(parts))

    def long_tlv(tag, contents):
        if not octets:
            return der.tlv(tag, contents)
        return bytes([tag, 0x80 | octets]) + len(contents).to_bytes(octets, "big") + contents

    version = long_tlv(0x02, b"\x01")
    params = b"\x30\x80" * depth + der.null() + b"\0\0" * depth if depth else der.null()
    signature = key.sign(der.tlv(0x31, body), padding.PKCS1v15(), hashes.SHA256())
    if attributes_element is None:
        attributes_element = wrap(0xA0, body, ber=True, end=eoc) if attributes_ber else long_tlv(0xA0, body)
    info = wrap(0x30, version, base.by_issuer(cert), der.algid(base.SHA256, der.null()), attributes_element,
                der.algid(base.SHA256_RSA, der.null()), der.octets(signature))
    if depth:
        digests = wrap(0x31, wrap(0x30, der.oid(base.SHA256), params))
    else:
        digests = der.set_of(der.algid(base.SHA256, params))
    signed = wrap(0x30, version, digests,
                  der.seq(der.oid(DATA), der.ctx(0, der.octets(content))), der.ctx(0, base.cert_der(cert)),
                  wrap(0x31, info * signers + least_signer(cert) * extra, ber=set_ber, end=eoc))
    return wrap(0x30, der.oid("1.2.840.113549.1.7.2"), wrap(0xA0, signed))


def main():
    content = bytes.fromhex(sys.argv[1])
    cert = x509.load_der_x509_certificate(open(sys.argv[2], "rb").read())
    key = base.load_key(sys.argv[3])
    for item in sys.argv[4:]:
        name, shape = item.split("=", 1)
        size, *rest = shape.split(",")
        forms = dict(f.partition("=")[::2] for f in rest)
        times = [group.split("+") for group in forms["time"].split("/")] if "time" in forms else ()
        body = signed_attributes(content, size, times)
        element = None
        if "overrun" in forms:
            element = overrun_attributes(int(size[6:]))
        elif "attributes-ber" in forms and size.startswith("nulls:"):
            element = indefinite_attributes(content, int(size[6:]), bytes.fromhex(forms.get("eoc", "0000")))
        made = message(content, cert, key, body, "indefinite" in forms, int(forms.get("long", 0)),
                       int(forms.get("deep", 0)), int(forms.get("signers", 1)), int(forms.get("extra", 0)),
                       "attributes-ber" in forms, "set-ber" in forms, bytes.fromhex(forms.get("eoc", "0000")),
                       element)
        made = made[:len(made) - int(forms.get("cut", 0))]
        print(name, made.hex())


if __name__ == "__main__":
    main()
