"""Hostile trust lists and signed messages for bench/compare_hostile.py:

  ctl-250k     a trust list (1,000,072 octets) of 250,000 entries, each an
               empty SEQUENCE { OCTET STRING }
  attrs-480k   a signed-data message (961 KB) whose one signer carries
               signed attributes with 480,000 NULL values, signed for real
               (a fresh key and certificate) so that a reader that takes the
               attributes verifies it

make(folder) writes them and answers {name: path}. Needs
python3-cryptography (the signed message is made by the CMS tests' script)."""
import os
import sys

import hostile_certs

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "src", "cms"))

NAMES = ("ctl-250k", "attrs-480k")


def trust_list(entries):
    t = hostile_certs.tlv
    when = t(0x17, b"250101000000Z"), t(0x17, b"491231235959Z")
    return hostile_certs.seq(hostile_certs.seq(hostile_certs.oid("1.2.410.200004.8.1.2.1")),
                             hostile_certs.integer(b"\x01"), *when,
                             hostile_certs.seq(hostile_certs.oid("2.16.840.1.101.3.4.2.1"), b"\x05\x00"),
                             hostile_certs.seq(b"\x30\x02\x04\x00" * entries))


def signed_message(nulls):
    import make_attribute_messages as attributes
    import make_path_messages as paths
    cert, key = paths.stranger()
    content = b"hostile signed attributes"
    body = attributes.signed_attributes(content, "nulls:%d" % nulls)
    return attributes.message(content, cert, key, body, False)


def make(folder, names=NAMES):
    makers = {"ctl-250k": lambda: trust_list(250000), "attrs-480k": lambda: signed_message(480000)}
    out = {}
    for name in names:
        path = os.path.join(folder, name + ".der")
        with open(path, "wb") as f:
            f.write(makers[name]())
        out[name] = path
    return out


if __name__ == "__main__":
    for name, path in make(sys.argv[1] if len(sys.argv) > 1 else ".").items():
        print(name, path, os.path.getsize(path))
