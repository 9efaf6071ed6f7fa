"""Certificates whose identity data is given twice: u01's certificate with a
second subjectAltName, u02's, after its own ("vid-twice") or before it
("vid-twice-reversed"); with one subjectAltName holding u01's identity
other-name and then u02's ("vid-two-names"); with one identity other-name
whose IdentifyData holds u01's name, u01's VID and then u02's VID
("vid-two-vids"); and, to show the rebuilding sound, with one subjectAltName
rebuilt the same way from u01's identity alone ("vid-one"). Every other octet
of u01's to-be-signed part is kept; the result is signed again with the key
of u01's authority, so only the identity data can be at fault.

  make_vid_certs.py <fixture folder> <output folder>

Writes vid-twice.der, vid-twice-reversed.der, vid-two-names.der,
vid-two-vids.der and vid-one.der."""

import json
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
from der import tlv  # noqa: E402

SAN = bytes.fromhex("0603551d11")  # the DER of 2.5.29.17


def elements(content):
    """The DER elements of a constructed value's contents, whole."""
    out, at = [], 0
    while at < len(content):
        n, head = content[at + 1], 2
        if n & 0x80:
            head += n & 0x7F
            n = int.from_bytes(content[at + 2:at + head], "big")
        out.append(content[at:at + head + n])
        at += head + n
    return out


def contents(element):
    n = element[1]
    return element[2 + (n & 0x7F if n & 0x80 else 0):]


def san_of(tbs):
    """The subjectAltName extension of a to-be-signed part, whole."""
    extensions = elements(contents(elements(contents(tbs))[-1]))[0]
    found = [e for e in elements(contents(extensions)) if SAN in e[:8]]
    assert len(found) == 1
    return found[0]


def with_san(tbs, *replacements):
    """`tbs` with its subjectAltName replaced by the extensions given, in
    order."""
    fields = elements(contents(tbs))
    assert fields[-1][0] == 0xA3
    extensions = elements(contents(elements(contents(fields[-1]))[0]))
    at = [i for i, e in enumerate(extensions) if SAN in e[:8]]
    assert len(at) == 1
    extensions[at[0]:at[0] + 1] = list(replacements)
    fields[-1] = tlv(0xA3, tlv(0x30, b"".join(extensions)))
    return tlv(0x30, b"".join(fields))


def names_of(extension):
    """The GeneralName elements of a subjectAltName extension."""
    parts = elements(contents(extension))
    assert parts[0] == SAN and parts[-1][0] == 0x04
    return elements(contents(contents(parts[-1])))


def san_with(extension, names):
    """`extension` (its identifier and criticality kept) holding `names`."""
    parts = elements(contents(extension))
    return tlv(0x30, b"".join(parts[:-1]) + tlv(0x04, tlv(0x30, b"".join(names))))


def identity_data(name):
    """The IdentifyData of an identity other-name: otherName [0] holds the
    type identifier and [0] EXPLICIT around the value."""
    assert name[0] == 0xA0
    type_id, value = elements(contents(name))
    assert value[0] == 0xA0
    return type_id, contents(value)


def with_attributes(name, attributes):
    """An identity other-name like `name` whose IdentifyData keeps its
    realName and holds `attributes` as its user information."""
    type_id, data = identity_data(name)
    real_name = elements(contents(data))[0]
    return tlv(0xA0, type_id + tlv(0xA0, tlv(0x30, real_name + tlv(0x30, b"".join(attributes)))))


def vid_attributes(name):
    return elements(contents(elements(contents(identity_data(name)[1]))[1]))


def main():
    fx, out = sys.argv[1], sys.argv[2]
    manifest = json.load(open(os.path.join(fx, "manifest.json"), encoding="utf-8"))

    def certificate(user):
        return x509.load_der_x509_certificate(open(os.path.join(fx, manifest["certificates"][user]["der"]), "rb").read())

    u01, u02 = certificate("u01"), certificate("u02")
    authority = manifest["authorities"][manifest["certificates"]["u01"]["authority"]]
    key = serialization.load_pem_private_key(open(os.path.join(fx, authority["key"]), "rb").read(), None)
    assert u01.signature_hash_algorithm.name == "sha256"
    algorithm = elements(contents(u01.public_bytes(serialization.Encoding.DER)))[1]
    tbs = u01.tbs_certificate_bytes
    own, other = san_of(tbs), san_of(u02.tbs_certificate_bytes)
    [own_name], [other_name] = names_of(own), names_of(other)
    [own_vid], [other_vid] = vid_attributes(own_name), vid_attributes(other_name)
    made = (
        ("vid-twice", (own, other)),
        ("vid-twice-reversed", (other, own)),
        ("vid-two-names", (san_with(own, [own_name, other_name]),)),
        ("vid-two-vids", (san_with(own, [with_attributes(own_name, [own_vid, other_vid])]),)),
        ("vid-one", (san_with(own, [with_attributes(own_name, [own_vid])]),)),
    )
    for name, replacements in made:
        changed = with_san(tbs, *replacements)
        signature = key.sign(changed, padding.PKCS1v15(), hashes.SHA256())
        with open(os.path.join(out, name + ".der"), "wb") as f:
            f.write(tlv(0x30, changed + algorithm + tlv(0x03, b"\x00" + signature)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
