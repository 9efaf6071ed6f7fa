"""u01's signing key (its PrivateKeyInfo, random included) encrypted for real
under u01's password, in key files whose parameters say something else than
the encryption did, and controls that say the same:

  pbes2-<cipher>-keylength-<N>   PBES2 (PBKDF2 with HMAC-SHA-1) whose
                                 PBKDF2-params carry keyLength N; the key is
                                 derived with the cipher's own length (SEED
                                 16, DES-EDE3 24) whatever N says, as a
                                 reader that took keyLength for absent would
  pbes2-seed-count-<C>           PBES2 SEED whose iterationCount is C; the
                                 key is derived with max(C, 1) iterations
  <form>-count-<C>               seed-pbkdf1 (seedCBCWithSHA1) or
                                 seed-pbkdf1-fixediv (seedCBC, fixed IV)
                                 whose PBEParameter iterationCount is C,
                                 derived with max(C, 1) iterations, as a
                                 reader that counts 0 as 1 would

  make_parameter_key_files.py <fixture folder> <output folder>

Writes <name>.der for each name below. Needs python3-cryptography with SEED
(/usr/bin/python3)."""

import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "fixtures"))
import der  # noqa: E402
import pbe  # noqa: E402

SALT = bytes(range(1, 9))
ITERATIONS = 1024
KEY_LENGTHS = {"seed": 16, "3des": 24}
IV_LENGTHS = {"seed": 16, "3des": 8}
SCHEMES = {"seed": pbe.OID_SEED_CBC, "3des": pbe.OID_DES_EDE3_CBC}


def pbes2(cipher, password, plain, iterations, key_length=None):
    """PBES2 EncryptedPrivateKeyInfo; `key_length`, when given, is written
    into PBKDF2-params, the derivation uses the cipher's own length."""
    klen, ivlen = KEY_LENGTHS[cipher], IV_LENGTHS[cipher]
    dk = hashlib.pbkdf2_hmac("sha1", password, SALT, max(iterations, 1), klen + ivlen)
    key, iv = dk[:klen], dk[klen:]
    written = [der.octets(SALT), der.integer(iterations)]
    if key_length is not None:
        written.append(der.integer(key_length))
    written.append(der.algid(pbe.OID_HMAC_SHA1))
    kdf = der.algid(pbe.OID_PBKDF2, der.seq(*written))
    scheme = der.algid(SCHEMES[cipher], der.octets(iv))
    algorithm = der.algid(pbe.OID_PBES2, der.seq(kdf, scheme))
    return der.seq(algorithm, der.octets(pbe._cbc(cipher, key, iv, plain)))


def pbkdf1(form, password, plain, iterations):
    """A PBKDF1 form whose PBEParameter says `iterations`."""
    key, iv = pbe.pbkdf1_seed(password, SALT, max(iterations, 1))
    if form == "seed-pbkdf1-fixediv":
        iv = pbe.FIXED_IV
    algorithm = der.algid(pbe.FORMS[form], der.seq(der.octets(SALT), der.integer(iterations)))
    return der.seq(algorithm, der.octets(pbe._cbc("seed", key, iv, plain)))


def main():
    fx, out = sys.argv[1], sys.argv[2]
    u01 = json.load(open(os.path.join(fx, "manifest.json"), encoding="utf-8"))["certificates"]["u01"]
    password = u01["password"].encode("utf-8")
    plain = open(os.path.join(fx, u01["private_key_info"]), "rb").read()
    files = {
        "pbes2-3des-keylength-24": pbes2("3des", password, plain, ITERATIONS, 24),
        "pbes2-3des-keylength-16": pbes2("3des", password, plain, ITERATIONS, 16),
        "pbes2-3des-keylength-40": pbes2("3des", password, plain, ITERATIONS, 40),
        "pbes2-3des-keylength-0": pbes2("3des", password, plain, ITERATIONS, 0),
        "pbes2-seed-keylength-16": pbes2("seed", password, plain, ITERATIONS, 16),
        "pbes2-seed-keylength-24": pbes2("seed", password, plain, ITERATIONS, 24),
        "pbes2-seed-count-1": pbes2("seed", password, plain, 1),
        "pbes2-seed-count-0": pbes2("seed", password, plain, 0),
        "seed-pbkdf1-count-1": pbkdf1("seed-pbkdf1", password, plain, 1),
        "seed-pbkdf1-count-0": pbkdf1("seed-pbkdf1", password, plain, 0),
        "seed-pbkdf1-fixediv-count-0": pbkdf1("seed-pbkdf1-fixediv", password, plain, 0),
    }
    for name, data in files.items():
        with open(os.path.join(out, name + ".der"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
