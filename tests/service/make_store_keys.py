"""Signing-key files for certificate folders whose key is not their
certificate's, really encrypted so that they open:

  u02-under-u01-password.key      u02's signing key (its PrivateKeyInfo,
                                  random included) encrypted under u01's
                                  password: opens with the password a u01
                                  selection stores, but is another modulus
  u01-other-exponent.key          u01's modulus and primes with another
                                  public exponent (the smallest odd one
                                  above 3 that is prime to (p-1)(q-1)) and
                                  its private exponent, under u01's password:
                                  the same modulus, not the same key

  make_store_keys.py <fixture folder> <output folder>

Both are PBES2 with SEED (PBKDF2 HMAC-SHA-1, 1024 iterations), the form the
stores hold. Needs python3-cryptography with SEED (/usr/bin/python3)."""

import json
import math
import os
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "fixtures"))
import pbe  # noqa: E402

SALT = bytes(range(11, 19))


def read(fixtures, relative):
    with open(os.path.join(fixtures, relative), "rb") as f:
        return f.read()


def main():
    fixtures, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(fixtures, "manifest.json")) as f:
        manifest = json.load(f)
    u01, u02 = manifest["certificates"]["u01"], manifest["certificates"]["u02"]
    password = u01["password"].encode()

    u02_info = read(fixtures, u02["private_key_info"])
    key, _ = pbe.encrypt("pbes2-seed", password, u02_info, SALT)
    with open(os.path.join(out, "u02-under-u01-password.key"), "wb") as f:
        f.write(key)

    own = serialization.load_der_private_key(read(fixtures, u01["rsa_private_key"]), password=None)
    numbers = own.private_numbers()
    p, q, n = numbers.p, numbers.q, numbers.public_numbers.n
    phi = (p - 1) * (q - 1)
    e = 5
    while math.gcd(e, phi) != 1 or e == numbers.public_numbers.e:
        e += 2
    d = pow(e, -1, phi)
    other = rsa.RSAPrivateNumbers(p, q, d, d % (p - 1), d % (q - 1), pow(q, -1, p),
                                  rsa.RSAPublicNumbers(e, n)).private_key()
    rsa_der = other.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.TraditionalOpenSSL,
                                  serialization.NoEncryption())
    random = bytes.fromhex(u01["random"]) if u01.get("random") else None
    info = pbe.private_key_info(rsa_der, random)
    key, _ = pbe.encrypt("pbes2-seed", password, info, SALT)
    with open(os.path.join(out, "u01-other-exponent.key"), "wb") as f:
        f.write(key)


if __name__ == "__main__":
    main()
