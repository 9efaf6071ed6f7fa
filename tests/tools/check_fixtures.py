#!/usr/bin/python3
"""Checks the generated certificate fixtures against openssl and against a
parse of their own bytes:

  check_fixtures.py <fixture folder> <generator folder>

- openssl verify accepts every certificate against its authority and root,
  and refuses one against the wrong authority;
- openssl x509 reports the serial, subject, issuer, dates and key usage that
  the manifest states;
- openssl pkcs8 decrypts both PBES2 forms of every key to the committed RSA
  key, and refuses a wrong password;
- every form of every key, parsed here and decrypted with `openssl enc`
  (SEED-CBC, DES-EDE3-CBC), gives the PrivateKeyInfo with the manifest's
  random as its id_randomNum attribute (or none where the manifest has none);
- the identity data in each certificate's subject alternative name carries
  the VID = H(H(DER(HashContent{idn, random}))) of the manifest;
- the stores hold the files and cases the manifest lists;
- openssl crl shows each revocation list's dates, number, entries and
  reasons, verifies its signature, and openssl verify -crl_check finds the
  listed certificates revoked;
- a second run of the generator writes the same tree, octet for octet.

This file shares no code with the generator."""

import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile

FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what)
    return cond


def run(args, data=None, ok=True):
    r = subprocess.run(args, input=data, capture_output=True)
    if ok and r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
    return r


# --- DER reading -------------------------------------------------------------

def read_tlv(b, i=0):
    """(tag, content start, content end) of the element at offset i."""
    tag = b[i]
    n = b[i + 1]
    j = i + 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(b[j:j + k], "big")
        j += k
    if j + n > len(b):
        raise ValueError("element runs past its container")
    return tag, j, j + n


def children(b, start=None, end=None):
    """Elements inside a constructed content [start, end)."""
    if start is None:
        _, start, end = read_tlv(b)
    out = []
    i = start
    while i < end:
        tag, s, e = read_tlv(b, i)
        out.append((tag, b[s:e], b[i:e]))
        i = e
    check(i == end, "element lengths add up")
    return out


def kids(content):
    return children(content, 0, len(content))


def oid_text(content):
    arcs = []
    v = 0
    for octet in content:
        v = (v << 7) | (octet & 0x7F)
        if not octet & 0x80:
            arcs.append(v)
            v = 0
    first = min(arcs[0] // 40, 2)
    return ".".join(str(a) for a in [first, arcs[0] - 40 * first] + arcs[1:])


def pem_body(path):
    lines = open(path).read().split("\n")
    return base64.b64decode("".join(l for l in lines if l and not l.startswith("-----")))


# --- private keys ------------------------------------------------------------

def pbkdf1_seed(password, salt, iterations):
    t = hashlib.sha1(password + salt).digest()
    for _ in range(iterations - 1):
        t = hashlib.sha1(t).digest()
    return t[:16], hashlib.sha1(t[16:]).digest()[:16]


def openssl_decrypt(cipher, key, iv, data):
    """Plain text, or None when openssl refuses (a wrong padding)."""
    args = ["openssl", "enc", "-d", "-" + cipher, "-K", key.hex(), "-iv", iv.hex()]
    if cipher == "seed-cbc":
        args[2:2] = ["-provider", "legacy", "-provider", "default"]
    r = run(args, data, ok=False)
    return r.stdout if r.returncode == 0 else None


def decrypt_key_file(path, password):
    """Parses an EncryptedPrivateKeyInfo and decrypts it; returns
    (PrivateKeyInfo DER, form description)."""
    b = open(path, "rb").read()
    alg, enc = children(b)
    check(alg[0] == 0x30 and enc[0] == 0x04, path + ": EncryptedPrivateKeyInfo shape")
    alg_parts = kids(alg[1])
    scheme = oid_text(alg_parts[0][1])
    params = alg_parts[1]
    if scheme in ("1.2.410.200004.1.15", "1.2.410.200004.1.4"):
        salt, count = kids(params[1])
        iterations = int.from_bytes(count[1], "big")
        key, iv = pbkdf1_seed(password, salt[1], iterations)
        if scheme == "1.2.410.200004.1.4":
            iv = b"5093718246650913"
        return openssl_decrypt("seed-cbc", key, iv, enc[1]), (scheme, salt[1], iterations, key, iv)
    check(scheme == "1.2.840.113549.1.5.13", path + ": PBES2 identifier")
    kdf, enc_scheme = kids(params[1])
    kdf_oid, kdf_params = kids(kdf[1])
    check(oid_text(kdf_oid[1]) == "1.2.840.113549.1.5.12", path + ": PBKDF2 identifier")
    kp = kids(kdf_params[1])
    salt, iterations = kp[0][1], int.from_bytes(kp[1][1], "big")
    prf = [oid_text(kids(x[1])[0][1]) for x in kp[2:] if x[0] == 0x30]
    check(prf in ([], ["1.2.840.113549.2.7"]), path + ": PRF is HMAC-SHA-1")
    es_oid, es_iv = kids(enc_scheme[1])
    cipher_oid = oid_text(es_oid[1])
    klen, cipher = {"1.2.410.200004.1.4": (16, "seed-cbc"), "1.2.840.113549.3.7": (24, "des-ede3-cbc")}[cipher_oid]
    key = hashlib.pbkdf2_hmac("sha1", password, salt, iterations, klen)
    return openssl_decrypt(cipher, key, es_iv[1], enc[1]), (cipher_oid, salt, iterations, key, es_iv[1])


def private_key_parts(pki):
    """(RSA private key DER, list of (attribute OID, [values])) of a PrivateKeyInfo."""
    parts = children(pki)
    check(parts[0][2] == b"\x02\x01\x00", "PrivateKeyInfo version 0")
    check(kids(parts[1][1])[0][1] == bytes.fromhex("2a864886f70d010101"), "rsaEncryption")
    attrs = []
    for tag, content, _ in parts[3:]:
        check(tag == 0xA0, "attributes are [0] IMPLICIT")
        for _, a, _ in kids(content):
            t, vals = kids(a)
            attrs.append((oid_text(t[1]), [v[2] for v in kids(vals[1])]))
    return parts[2][1], attrs


# --- certificates ------------------------------------------------------------

def extensions(cert_der):
    tbs = children(cert_der)[0]
    out = {}
    for tag, content, _ in kids(tbs[1]):
        if tag == 0xA3:
            for _, ext, _ in kids(kids(content)[0][1]):
                e = kids(ext)
                out[oid_text(e[0][1])] = e[-1][1]
    return out


def validity_tags(cert_der):
    tbs = kids(children(cert_der)[0][1])
    i = 1 if tbs[0][0] == 0xA0 else 0
    validity = tbs[i + 3]
    return [t for t, _, _ in kids(validity[1])]


def serial_octets(cert_der):
    tbs = kids(children(cert_der)[0][1])
    i = 1 if tbs[0][0] == 0xA0 else 0
    return tbs[i][1]


def identity_from_cert(cert_der):
    """(realName, hash OID, virtualID) from the identity data other-name."""
    san = extensions(cert_der).get("2.5.29.17")
    if san is None:
        return None
    for tag, content, _ in children(san):
        if tag != 0xA0:
            continue
        type_id, value = kids(content)
        if oid_text(type_id[1]) != "1.2.410.200004.10.1.1":
            continue
        ident = kids(value[1])[0]
        parts = kids(ident[1])
        real_name = parts[0][1].decode("utf-8")
        check(parts[0][0] == 0x0C, "realName is a UTF8String")
        for _, atv, _ in kids(parts[1][1]):
            t, v = kids(atv)
            if oid_text(t[1]) == "1.2.410.200004.10.1.1.1":
                hash_alg, vid = kids(v[1])
                check(vid[0] == 0xA0, "virtualID is [0] EXPLICIT")
                return real_name, oid_text(kids(hash_alg[1])[0][1]), kids(vid[1])[0][1]
    return None


HASH_BY_OID = {"1.3.14.3.2.26": hashlib.sha1, "2.16.840.1.101.3.4.2.1": hashlib.sha256}


def expected_vid(hash_oid, idn, random):
    def tlv(tag, c):
        assert len(c) < 128
        return bytes([tag, len(c)]) + c
    hc = tlv(0x30, tlv(0x13, idn.encode()) + tlv(0x03, b"\x00" + random))
    h = HASH_BY_OID[hash_oid]
    return h(h(hc).digest()).digest()


def openssl_report(path):
    out = run(["openssl", "x509", "-inform", "DER", "-in", path, "-noout", "-serial", "-subject", "-issuer",
               "-dates", "-ext", "keyUsage", "-nameopt", "RFC2253,-esc_msb"]).stdout.decode("utf-8")
    rep = {}
    lines = out.split("\n")
    for i, line in enumerate(lines):
        if "=" in line and not line.startswith(" ") and not line.startswith("X509v3"):
            k, v = line.split("=", 1)
            rep[k] = v
        if line.startswith("X509v3 Key Usage:"):
            rep["keyUsageCritical"] = line.rstrip().endswith("critical")
            rep["keyUsage"] = lines[i + 1].strip()
    return rep


def openssl_extensions(path):
    """The indented lines openssl prints under each of a few extensions, by
    the extension's heading."""
    out = run(["openssl", "x509", "-inform", "DER", "-in", path, "-noout", "-ext",
               "subjectKeyIdentifier,authorityKeyIdentifier,crlDistributionPoints,authorityInfoAccess"]
              ).stdout.decode("utf-8")
    rep = {}
    head = None
    for line in out.split("\n"):
        if line and not line.startswith(" "):
            head = line.split(":")[0].strip()
            rep[head] = []
        elif line.strip() and head is not None:
            rep[head].append(line.strip())
    return rep


OPENSSL_KU = {"Digital Signature": "digitalSignature", "Non Repudiation": "nonRepudiation",
              "Key Encipherment": "keyEncipherment", "Data Encipherment": "dataEncipherment",
              "Key Agreement": "keyAgreement", "Certificate Sign": "keyCertSign", "CRL Sign": "cRLSign",
              "Encipher Only": "encipherOnly", "Decipher Only": "decipherOnly"}
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def iso_time(openssl_time):
    """"Mar  2 00:00:00 2025 GMT" -> "2025-03-02T00:00:00Z"."""
    mon, day, hms, year, zone = openssl_time.split()
    check(zone == "GMT", "openssl time in GMT: " + openssl_time)
    return "%s-%02d-%02dT%sZ" % (year, MONTHS.index(mon) + 1, int(day), hms)


def toolkit_dn(rfc2253):
    """"CN=a,OU=b,C=KR" -> "cn=a,ou=b,c=KR" (the fixture names hold no
    character that either form escapes)."""
    check("\\" not in rfc2253, "no escaped character in " + rfc2253)
    parts = rfc2253.split(",")
    return ",".join(k.lower() + "=" + v for k, v in (p.split("=", 1) for p in parts))


def serial_text(octets):
    """The decimal serial text of a serial of at most 4 content octets: the
    octets right-aligned in a signed 32-bit value; longer serials have none."""
    if len(octets) > 4:
        return ""
    return str(int.from_bytes(octets.rjust(4, b"\x00" if octets[0] < 0x80 else b"\xff"), "big", signed=True))


# --- the checks --------------------------------------------------------------

def all_certs(m):
    for name, rec in m["authorities"].items():
        yield "authority " + name, rec
    for uid, rec in m["certificates"].items():
        yield uid, rec
        if "km" in rec:
            yield uid + " km", rec["km"]
    yield "server", m["server"]


def check_reports(fx, m):
    for name, rec in all_certs(m):
        rep = openssl_report(os.path.join(fx, rec["der"]))
        want = rec["openssl"]
        for k in ("serial", "subject", "issuer", "notBefore", "notAfter", "keyUsage", "keyUsageCritical"):
            check(rep.get(k) == want[k], "%s: openssl %s %r, manifest %r" % (name, k, rep.get(k), want[k]))
        der_bytes = open(os.path.join(fx, rec["der"]), "rb").read()
        check(pem_body(os.path.join(fx, rec["pem"])) == der_bytes, name + ": PEM and DER agree")
        want_tags = [0x17 if f == "UTCTime" else 0x18 for f in rec["validity_form"]]
        check(validity_tags(der_bytes) == want_tags, name + ": validity time forms")
        # The manifest's own texts, which the tests compare with, against what
        # openssl reads from the certificate.
        octets = serial_octets(der_bytes)
        check(rec["serial_text"] == serial_text(octets),
              "%s: serial text %r, certificate %s" % (name, rec["serial_text"], octets.hex()))
        check(rec["serial_hex"] == octets.hex() and int(rec["serial_hex"], 16) == int(rep.get("serial", "x0"), 16),
              "%s: serial_hex %r, certificate %s, openssl %r" % (name, rec["serial_hex"], octets.hex(), rep.get("serial")))
        for k in ("subject", "issuer"):
            check(rec[k] == toolkit_dn(rep.get(k, "")), "%s: %s %r, openssl %r" % (name, k, rec[k], rep.get(k)))
        check(rec["not_before"] == iso_time(rep["notBefore"]), name + ": not_before")
        check(rec["not_after"] == iso_time(rep["notAfter"]), name + ": not_after")
        ku = ",".join(OPENSSL_KU[n] for n in rep.get("keyUsage", "").split(", ") if n)
        check(rec["key_usage"] == ku, "%s: key_usage %r, openssl %r" % (name, rec["key_usage"], ku))
        if rec.get("kind") in ("sign", "km"):
            check_extension_texts(name, rec, openssl_extensions(os.path.join(fx, rec["der"])))


def check_extension_texts(name, rec, ext):
    """Key identifiers, authority serial, CRL point, access and user name of a
    personal certificate as openssl shows them."""
    def hexid(line):
        return line.split(":", 1)[1].replace(":", "").lower() if line.startswith("keyid:") else line.replace(":", "").lower()
    check([hexid(l) for l in ext.get("X509v3 Subject Key Identifier", [])] == [rec["subject_key_id"]],
          name + ": subject_key_id")
    aki = ext.get("X509v3 Authority Key Identifier", [])
    keyid = [hexid(l) for l in aki if l.startswith("keyid:")]
    serial = [int(l.split(":", 1)[1].replace(":", ""), 16) for l in aki if l.startswith("serial:")]
    check(keyid == [rec["authority_key_id"]], name + ": authority_key_id")
    check([str(s) for s in serial] == [rec["issuer_serial"]], name + ": issuer_serial")
    uris = [l[4:] for l in ext.get("X509v3 CRL Distribution Points", []) if l.startswith("URI:")]
    check("".join(uris) == rec["distribution_points"], name + ": distribution_points")
    aia = ext.get("Authority Information Access", [])
    check(aia[:1] == ["OCSP - URI:" + rec["authority_info_access"].split("|", 1)[1]]
          and rec["authority_info_access"].startswith("1.3.6.1.5.5.7.48.1|"), name + ": authority_info_access")
    subject = rec["subject"]
    cn, ou = subject.find("cn="), subject.find(",ou")
    check(cn >= 0 and ou > cn and rec["user_name"] == subject[cn + 3:ou], name + ": user_name")


def check_verify(fx, m):
    root = os.path.join(fx, m["authorities"]["root"]["pem"])
    groups = {}
    for name, rec in all_certs(m):
        if name.startswith("authority"):
            ca = "root"
        else:
            ca = rec["authority"]
        groups.setdefault(ca, []).append((name, os.path.join(fx, rec["pem"])))
    for ca, certs in groups.items():
        args = ["openssl", "verify", "-CAfile", root]
        if ca != "root":
            args += ["-untrusted", os.path.join(fx, m["authorities"][ca]["pem"])]
        r = run(args + [p for _, p in certs], ok=False)
        out = r.stdout.decode("utf-8", errors="replace")
        check(r.returncode == 0, "openssl verify against %s: %s" % (ca, out + r.stderr.decode(errors="replace")))
        for name, p in certs:
            check(p + ": OK" in out, "%s verifies against %s" % (name, ca))
    # The check can fail: a certificate does not verify under another authority.
    u = m["certificates"]["u01"]
    wrong = "MORV" if u["authority"] != "MORV" else "Quenbar"
    r = run(["openssl", "verify", "-CAfile", root, "-untrusted", os.path.join(fx, m["authorities"][wrong]["pem"]),
             os.path.join(fx, u["pem"])], ok=False)
    check(r.returncode != 0, "u01 is refused under the wrong authority")


def committed_rsa_key(fx, rec):
    pki = pem_body(os.path.join(fx, rec["rsa_key_pem"]))
    return private_key_parts(pki)[0]


def check_keys(fx, m):
    for name, rec in all_certs(m):
        if "forms" not in rec:
            continue
        rsa = committed_rsa_key(fx, rec)
        check(open(os.path.join(fx, rec["rsa_private_key"]), "rb").read() == rsa, name + ": RSA key file")
        pw = rec["password"].encode("utf-8")
        random = bytes.fromhex(rec["random"]) if rec["random"] else None
        for form, info in rec["forms"].items():
            path = os.path.join(fx, info["file"])
            pki, (alg, salt, iterations, key, iv) = decrypt_key_file(path, pw)
            what = "%s %s" % (name, form)
            if not check(pki is not None, what + ": decrypts (padding)"):
                continue
            check(iterations == 1024, what + ": 1024 iterations")
            check(salt.hex() == info["salt"], what + ": salt as the manifest says")
            check((key.hex(), iv.hex()) == (info["key"], info["iv"]), what + ": key and IV as the manifest says")
            if form.startswith("pbes2"):
                # The IV written is the one the derivation gives after the key.
                dk = hashlib.pbkdf2_hmac("sha1", pw, salt, iterations, 32)
                check(dk[len(key):len(key) + len(iv)] == iv, what + ": IV = derived octets after the key")
            if form.startswith("seed-pbkdf1"):
                check(salt == hashlib.sha1(pw + rsa).digest()[:8], what + ": salt from password and key")
            key, attrs = private_key_parts(pki)
            check(key == rsa, what + ": decrypts to the committed RSA key")
            check(pki == open(os.path.join(fx, rec["private_key_info"]), "rb").read(),
                  what + ": decrypts to the PrivateKeyInfo file")
            rnd = [v for t, vals in attrs if t == "1.2.410.200004.10.1.1.3" for v in vals]
            if random is None:
                check(rnd == [], what + ": no random attribute")
            else:
                check(rnd == [b"\x03" + bytes([len(random) + 1]) + b"\x00" + random],
                      what + ": random attribute as a BIT STRING")
            if form.startswith("pbes2"):
                out = run(["openssl", "pkcs8", "-provider", "legacy", "-provider", "default",
                           "-v2prf", "hmacWithSHA1", "-inform", "DER", "-in", path,
                           "-passin", "pass:" + rec["password"], "-outform", "DER"], ok=False)
                check(out.returncode == 0, what + ": openssl pkcs8 decrypts: " + out.stderr.decode(errors="replace"))
                # With DER output openssl writes the bare RSAPrivateKey.
                check(out.stdout == rsa, what + ": openssl gives the committed key")
    # Keys that openssl wrote itself: PBES2 without the PRF in the parameters.
    u = m["certificates"]["u01"]
    rsa = committed_rsa_key(fx, u)
    for form, info in m["openssl_keys"].items():
        what = "openssl-made " + form
        path = os.path.join(fx, info["file"])
        pki, (alg, salt, iterations, _, _) = decrypt_key_file(path, info["password"].encode())
        check(alg == info["cipher"], what + ": cipher")
        if not check(pki is not None, what + ": decrypts (padding)"):
            continue
        key, attrs = private_key_parts(pki)
        check(key == rsa and attrs == [], what + ": the committed key, no attributes")
    # Keys that a reader must refuse.
    bad = m["bad_keys"]
    alg = kids(children(open(os.path.join(fx, bad["unsupported-algorithm"]["file"]), "rb").read())[0][1])[0]
    check(oid_text(alg[1]) == "1.2.840.113549.1.5.10", "unsupported-algorithm: pbeWithSHA1AndDES-CBC")
    try:
        children(open(os.path.join(fx, bad["truncated"]["file"]), "rb").read())
        check(False, "truncated: does not parse")
    except (ValueError, IndexError):
        pass
    pki, _ = decrypt_key_file(os.path.join(fx, bad["other-password"]["file"]), u["password"].encode())
    check(pki is None or not pki.startswith(open(os.path.join(fx, u["private_key_info"]), "rb").read()[:4]),
          "other-password: u01's password does not open it")
    pki, _ = decrypt_key_file(os.path.join(fx, bad["other-password"]["file"]), b"another password")
    check(pki == open(os.path.join(fx, u["private_key_info"]), "rb").read(), "other-password: its own password does")

    u = m["certificates"]["u03"]
    bad = run(["openssl", "pkcs8", "-provider", "legacy", "-provider", "default", "-inform", "DER",
               "-in", os.path.join(fx, u["forms"]["pbes2-seed"]["file"]), "-passin", "pass:wrong password",
               "-outform", "DER"], ok=False)
    check(bad.returncode != 0, "openssl pkcs8 refuses a wrong password")


def check_identity(fx, m):
    for uid, rec in m["certificates"].items():
        der_bytes = open(os.path.join(fx, rec["der"]), "rb").read()
        got = identity_from_cert(der_bytes)
        ident = rec["identity"]
        if ident is None:
            check(got is None, uid + ": no identity data")
            continue
        if not check(got is not None, uid + ": identity data in the subject alternative name"):
            continue
        real_name, hash_oid, vid = got
        check(real_name == ident["real_name"], uid + ": realName")
        check(hash_oid == ident["hash_oid"], uid + ": VID hash")
        check(vid.hex() == ident["vid"], uid + ": VID as the manifest says")
        check(vid == expected_vid(hash_oid, ident["idn"], bytes.fromhex(rec["random"])),
              uid + ": VID = H(H(HashContent{idn, random}))")
        exts = extensions(der_bytes)
        for oid in ("2.5.29.15", "2.5.29.35", "2.5.29.14", "2.5.29.31", "1.3.6.1.5.5.7.1.1"):
            check(oid in exts, "%s: extension %s" % (uid, oid))
        if rec["policy"]:
            first_policy = children(exts["2.5.29.32"])[0]
            pol = kids(first_policy[1])  # policyIdentifier, policyQualifiers
            check(oid_text(pol[0][1]) == rec["policy"], uid + ": policy identifier")
            quals = {oid_text(kids(q[1])[0][1]): kids(q[1])[1] for q in kids(pol[1][1])}
            check(quals["1.3.6.1.5.5.7.2.1"][1].decode() == rec["cps_uri"], uid + ": CPS pointer")
            text_tag, text = kids(quals["1.3.6.1.5.5.7.2.2"][1])[0][:2]
            decoded = text.decode("utf-16-be") if text_tag == 0x1E else text.decode("utf-8")
            check(decoded == rec["user_notice"], uid + ": user notice text")
        else:
            check("2.5.29.32" not in exts, uid + ": no certificate policies")


def check_stores(fx, m):
    certs = m["certificates"]
    home = m["stores"]["home"]
    vols = m["stores"]["volumes"]
    stores = [(os.path.join(fx, home["root"]), home["listing"])]
    for name, lst in vols["listings"].items():
        stores.append((os.path.join(fx, vols["root"], name), lst["listing"]))
    for root, listing in stores:
        for e in listing:
            folder = os.path.join(root, e["folder"])
            rec = certs[e["certificate"]]
            check(open(folder + "signCert.der", "rb").read() == open(os.path.join(fx, rec["der"]), "rb").read(),
                  e["folder"] + ": signCert.der is the certificate")
            check(os.path.exists(folder + "signPri.key") == e["has_key"], e["folder"] + ": key presence")
            if e["has_key"]:
                want = rec["forms"][rec["store_form"]]["file"]
                check(open(folder + "signPri.key", "rb").read() == open(os.path.join(fx, want), "rb").read(),
                      e["folder"] + ": signPri.key in the stated form")
            check(os.path.exists(folder + "kmCert.der") == e["has_km"], e["folder"] + ": km presence")
    base = os.path.join(fx, home["root"])
    kinds = {c["case"]: c for c in home["cases"]}
    link = next(c for c in home["cases"] if c["case"].startswith("symbolic link"))
    check(os.path.islink(os.path.join(base, link["path"])), "the link case is a symbolic link")
    check(os.path.isfile(os.path.join(base, link["path"], "signCert.der")), "the link leads to a certificate")
    check(any(c["path"].endswith("signCert.der.bak") for c in kinds.values()), "a stray .bak case")
    check(any("/morv/user/" in e["folder"] for e in home["listing"]), "a lower-case folder is listed")
    check([e["index"] for e in home["listing"]] == [str(i + 1) for i in range(len(home["listing"]))],
          "listing indexes count from 1")
    first = certs[home["listing"][0]["certificate"]]
    check(home["listing"][0]["has_key"] and first["random"], "the first home entry has a key and a random")
    vroot = os.path.join(fx, vols["root"])
    real = sorted((n for n in os.listdir(vroot) if os.path.isdir(os.path.join(vroot, n))
                   and not os.path.islink(os.path.join(vroot, n))), key=os.fsencode)
    check(real == vols["volumes"], "the volume list is the real folders")
    check(os.path.islink(os.path.join(vroot, "Macintosh HD")), "a link among the volumes")


# Certificate-folder patterns of the discovery walk, matched ignoring case
# anywhere in the absolute path of a file whose name begins "signCert.der".
FOLDER_PATTERNS = [b"morv/user/cn=", b"ulmira/user/cn=", b"dalvena/user/cn=", b"pirolex/user/cn=",
                   b"quenbar/user/cn=", b"zortek/user/cn="]


def walk_order(npki):
    """The folders the discovery walk records below a root, found with find
    (which, like the walk, does not follow symbolic links) and put in the
    walk's order: depth first, the entries of a folder in byte order."""
    if not os.path.isdir(npki):
        return []
    out = run(["find", "-P", npki, "-name", "signCert.der*"]).stdout
    paths = [p for p in out.split(b"\n") if p]
    paths = [p for p in paths if any(pat in p.lower() for pat in FOLDER_PATTERNS)]
    paths.sort(key=lambda p: p.split(b"/"))
    return [p[:p.index(b"signCert.der")].decode("utf-8") for p in paths]


def listable(cert_path):
    """Whether discovery lists a certificate: it decodes and yields every
    detail text (a subject with cn= and ,ou, key usage, certificate policies
    and a serial of at most 4 octets)."""
    r = run(["openssl", "x509", "-inform", "DER", "-in", cert_path, "-noout", "-subject", "-issuer",
             "-ext", "keyUsage,certificatePolicies", "-nameopt", "RFC2253,-esc_msb"], ok=False)
    if r.returncode != 0:
        return False
    out = r.stdout.decode("utf-8", errors="replace")  # openssl prints a BMPString notice raw
    subject = toolkit_dn(out.split("subject=", 1)[1].split("\n", 1)[0])
    cn, ou = subject.find("cn="), subject.find(",ou")
    return (cn >= 0 and ou > cn and "X509v3 Key Usage" in out and "X509v3 Certificate Policies" in out
            and len(serial_octets(open(cert_path, "rb").read())) <= 4)


def check_discovery(fx, m):
    home = m["stores"]["home"]
    vols = m["stores"]["volumes"]
    stores = [("home", os.path.join(fx, home["root"]), os.path.join(fx, home["npki"]), home)]
    for name, lst in vols["listings"].items():
        root = os.path.join(fx, vols["root"], name)
        stores.append((name, root, os.path.join(root, "NPKI"), lst))
    by_der = {}
    for uid, rec in m["certificates"].items():
        by_der[open(os.path.join(fx, rec["der"]), "rb").read()] = (uid, rec)
    for name, root, npki, lst in stores:
        recorded = [os.path.relpath(f, root) + "/" for f in walk_order(npki)]
        check(recorded == lst["recorded"], "%s: recorded folders in walk order: %s" % (name, recorded))
        listed = [f for f in recorded if listable(os.path.join(root, f, "signCert.der"))]
        check([e["folder"] for e in lst["listing"]] == listed, "%s: listing in walk order: %s" % (name, listed))
        for f in recorded:
            path = os.path.join(root, f, "signCert.der")
            uid, rec = by_der.get(open(path, "rb").read(), (None, None))
            if rec is not None:
                check(rec["complete"] == (f in listed), "%s: %s complete as listed" % (name, uid))


def tree(root):
    out = {}
    for d, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(d, n)
            rel = os.path.relpath(p, root)
            if os.path.islink(p):
                out[rel] = "link:" + os.readlink(p)
            elif os.path.isfile(p):
                out[rel] = hashlib.sha256(open(p, "rb").read()).hexdigest()
            else:
                out[rel] = "dir"
    return out


def check_determinism(fx, gen):
    with tempfile.TemporaryDirectory() as t:
        out = os.path.join(t, "again")
        run(["/usr/bin/python3", os.path.join(gen, "make_fixtures.py"), out])
        a, b = tree(fx), tree(out)
        diff = sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))
        check(not diff, "a second run writes the same tree (differs: %s)" % diff[:5])


def check_crls(fx, m):
    """Each revocation list: openssl's text shows the manifest's dates, number,
    entries and reasons; its signature verifies against its authority (all but
    the one whose outer algorithm differs from the inner); openssl verify
    -crl_check finds the revoked certificates revoked and the others not."""
    crls = m.get("crls", {})
    check(len(crls) >= 14, "the revocation lists are listed")
    for name, rec in crls.items():
        path = os.path.join(fx, rec["der"])
        text = run(["openssl", "crl", "-inform", "DER", "-in", path, "-noout", "-text"]).stdout.decode()
        check(("Version %d" % rec["version"]) in text, "%s: version" % name)
        check(("Last Update: %s" % rec["openssl"]["lastUpdate"]) in text, "%s: last update" % name)
        check(("Next Update: %s" % rec["openssl"]["nextUpdate"]) in text, "%s: next update" % name)
        if rec.get("crl_number_value"):
            check(("X509v3 CRL Number: \n                %s\n" % rec["crl_number_value"]) in text,
                  "%s: CRL number %s" % (name, rec["crl_number_value"]))
        if rec["authority_key_id"]:
            keyid = ":".join(rec["authority_key_id"][i:i + 2] for i in range(0, len(rec["authority_key_id"]), 2))
            check(("keyid:" + keyid.upper()) in text, "%s: authority key id" % name)
        for e in rec["revoked"]:
            check(("Serial Number: %s" % e["serial_hex"].upper().lstrip("0").rjust(2, "0")) in text or
                  ("Serial Number: %s" % e["serial_hex"].upper()) in text, "%s: entry %s" % (name, e["serial_hex"]))
            if e["openssl_reason"]:
                check(e["openssl_reason"] in text, "%s: reason %s" % (name, e["openssl_reason"]))
        parts = children(open(path, "rb").read())
        check(len(parts) == 3 and parts[2][0] == 0x03 and parts[2][1][1:].hex() == rec["signature_hex"],
              "%s: signature octets" % name)
        verify = run(["openssl", "crl", "-inform", "DER", "-in", path, "-noout", "-CAfile",
                      os.path.join(fx, rec["chain"])], ok=False)
        said = (verify.stdout + verify.stderr).decode()
        if rec["signature_algorithm"] == rec["outer_algorithm"]:
            check("verify OK" in said, "%s: openssl verifies the signature (%s)" % (name, said.strip()))
        else:
            check("verify OK" not in said, "%s: openssl refuses the mixed algorithms" % name)
    # Revocation as openssl sees it, at 2026-03-01 (inside every list's window).
    at = "1772323200"
    for crl, cert, revoked in (("Dalvena", "u01/km", True), ("Dalvena", "u01", False),
                               ("MORV-ber", "u02", True), ("MORV-ber", "u03", False)):
        uid = cert.split("/")[0]
        rec = m["certificates"][uid]["km"] if cert.endswith("/km") else m["certificates"][uid]
        r = run(["openssl", "verify", "-attime", at, "-crl_check", "-CAfile", os.path.join(fx, crls[crl]["chain"]),
                 "-CRLfile", os.path.join(fx, crls[crl]["pem"]), os.path.join(fx, rec["pem"])], ok=False)
        out = (r.stdout + r.stderr).decode()
        if revoked:
            check(r.returncode != 0 and "certificate revoked" in out, "%s revoked on %s (%s)" % (cert, crl, out))
        else:
            check(r.returncode == 0, "%s not revoked on %s (%s)" % (cert, crl, out))


def main():
    fx, gen = sys.argv[1], sys.argv[2]
    m = json.load(open(os.path.join(fx, "manifest.json"), encoding="utf-8"))
    check(m["format"] == 1, "manifest format 1")
    for step in (check_reports, check_verify, check_keys, check_identity, check_stores, check_discovery,
                 check_crls):
        step(fx, m)
    check_determinism(fx, gen)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    print("all fixture checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
