# Reads every certificate the fixtures' manifest names with python-cryptography
# and prints, as one JSON object keyed by certificate id, what the
# certificate-details record must hold (texts in UTF-8, and the EUC-KR forms
# of the Korean texts in hex).
import datetime
import json
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.x509.oid import ExtensionOID

folder = sys.argv[1]
manifest = json.load(open(os.path.join(folder, "manifest.json"), encoding="utf-8"))

records = {}
for name, rec in manifest["authorities"].items():
    records[name] = rec
for uid, rec in manifest["certificates"].items():
    records[uid] = rec
    if "km" in rec:
        records[uid + "/km"] = rec["km"]
records["server"] = manifest["server"]

KP = {
    "1.3.6.1.5.5.7.3.1": "id-kp-serverAuth", "1.3.6.1.5.5.7.3.2": "id-kp-clientAuth",
    "1.3.6.1.5.5.7.3.3": "id-kp-codeSigning", "1.3.6.1.5.5.7.3.4": "id-kp-emailProtection",
    "1.3.6.1.5.5.7.3.8": "id-kp-timeStamping",
}


def euckr(text):
    return text.encode("euc-kr").hex()


def seoul(t):
    return (t + datetime.timedelta(hours=9)).strftime("%Y-%m-%d %H:%M:%S")


def end_of_minute(t):
    # The end of a validity period is shown at the last second of its minute.
    return t.replace(second=59)


out = {}
for cid, rec in records.items():
    der = open(os.path.join(folder, rec["der"]), "rb").read()
    c = x509.load_der_x509_certificate(der)
    spki = c.public_key().public_bytes(serialization.Encoding.DER,
                                       serialization.PublicFormat.SubjectPublicKeyInfo)
    # The BIT STRING of a 2048-bit RSA key: 30 82 01 22 | 30 0d ... | 03 82 01 0f 00 <270 octets>
    key_bits = c.public_key().public_bytes(serialization.Encoding.DER, serialization.PublicFormat.PKCS1)
    serial_bytes = bytes.fromhex(rec["serial_hex"])
    r = {
        "der": rec["der"],
        "serial": str(int.from_bytes(serial_bytes, "big", signed=True)),
        "signature": c.signature.hex(),
        "public_key": key_bits.hex(),
        "public_key_bits": len(key_bits) * 8,
        "spki_len": len(spki),
        "not_before_seoul": seoul(c.not_valid_before),
        "not_after_seoul": seoul(end_of_minute(c.not_valid_after)),
        "not_before_utc": c.not_valid_before.strftime("%Y-%m-%d %H:%M:%S"),
        "not_after_utc": end_of_minute(c.not_valid_after).strftime("%Y-%m-%d %H:%M:%S"),
        "subject_euckr": euckr(rec["subject"]),
        "issuer_euckr": euckr(rec["issuer"]),
        "version": "Version %d" % (c.version.value + 1),
        "sig_oid": c.signature_algorithm_oid.dotted_string,
    }
    try:
        bc = c.extensions.get_extension_for_oid(ExtensionOID.BASIC_CONSTRAINTS).value
        text = "주체종류=CA" if bc.ca else "주체종류=가입자 인증서"
        if bc.path_length is not None:
            text += ", 경로길이 제한=%d" % bc.path_length
        elif bc.ca:
            text += ", 경로길이 제한=없음"
        r["basic_constraint"] = text
        r["basic_constraint_euckr"] = euckr(text)
    except x509.ExtensionNotFound:
        r["basic_constraint"] = ""
        r["basic_constraint_euckr"] = ""
    try:
        eku = c.extensions.get_extension_for_oid(ExtensionOID.EXTENDED_KEY_USAGE).value
        r["ext_key_usage"] = ",".join(KP[o.dotted_string] for o in eku if o.dotted_string in KP)
    except x509.ExtensionNotFound:
        r["ext_key_usage"] = ""
    try:
        san = c.extensions.get_extension_for_oid(ExtensionOID.SUBJECT_ALTERNATIVE_NAME).value
        parts = []
        for g in san:
            if isinstance(g, x509.OtherName):
                parts.append(g.value.hex())  # the encoding of the other name's value
            elif isinstance(g, (x509.RFC822Name, x509.DNSName, x509.UniformResourceIdentifier)):
                parts.append(g.value)
            else:
                parts.append("?")
        r["alt_name"] = ",".join(parts)
    except x509.ExtensionNotFound:
        r["alt_name"] = ""
    if rec.get("user_notice"):
        r["user_notice_euckr"] = euckr(rec["user_notice"])
    out[cid] = r
json.dump(out, sys.stdout, ensure_ascii=False)
