#!/usr/bin/python3
"""Writes vectors.cpp: the known-answer data of the power-up self tests.

Usage: /usr/bin/python3 gen_selftest_vectors.py [output]  (default: the
vectors.cpp beside this script; needs the openssl command and
python3-cryptography). The inputs are fixed here; every expected output
comes from an implementation outside the module: Python's hashlib and hmac,
python-cryptography (SEED), openssl (ARIA, RSA keys, signatures, OAEP), the
HAS-160 and Hash_DRBG references below (written from TTAS.KO-12.0011/R2 and
SP 800-90A, checked against their published values). AES uses the vectors of
NIST SP 800-38A Appendix F as published, and python-cryptography (checked
against openssl) for its runs of eight blocks. The RSA keys and Diffie-Hellman
private values are test data of the self tests and nothing else.

The RSA keys and OAEP ciphertexts are random draws of openssl, kept in keys/
(rsa<i>.pem, oaep<i>.hex) so that every run writes the same file; a missing
one is drawn afresh and saved there. Each kept ciphertext is checked to
decrypt to its message.
"""
import hashlib
import hmac
import os
import subprocess
import sys
import tempfile
import warnings

warnings.filterwarnings("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402


# ---- HAS-160 reference -------------------------------------------------------
def _rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


def has160(msg):
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
    bitlen = len(msg) * 8
    m = msg + b"\x80"
    while len(m) % 64 != 56:
        m += b"\x00"
    m += bitlen.to_bytes(8, "little")
    s1 = [5, 11, 7, 15, 6, 13, 8, 14, 7, 12, 9, 11, 8, 15, 6, 12, 9, 14, 5, 13]
    s2 = [10, 17, 25, 30]
    k = [0, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC]
    extra = [[(0, 1, 2, 3), (4, 5, 6, 7), (8, 9, 10, 11), (12, 13, 14, 15)],
             [(3, 6, 9, 12), (15, 2, 5, 8), (11, 14, 1, 4), (7, 10, 13, 0)],
             [(12, 5, 14, 7), (0, 9, 2, 11), (4, 13, 6, 15), (8, 1, 10, 3)],
             [(7, 2, 13, 8), (3, 14, 9, 4), (15, 10, 5, 0), (11, 6, 1, 12)]]
    order = [[18, 0, 1, 2, 3, 19, 4, 5, 6, 7, 16, 8, 9, 10, 11, 17, 12, 13, 14, 15],
             [18, 3, 6, 9, 12, 19, 15, 2, 5, 8, 16, 11, 14, 1, 4, 17, 7, 10, 13, 0],
             [18, 12, 5, 14, 7, 19, 0, 9, 2, 11, 16, 4, 13, 6, 15, 17, 8, 1, 10, 3],
             [18, 7, 2, 13, 8, 19, 3, 14, 9, 4, 16, 15, 10, 5, 0, 17, 11, 6, 1, 12]]
    fs = [lambda b, c, d: (b & c) | (~b & d), lambda b, c, d: b ^ c ^ d,
          lambda b, c, d: c ^ (b | (~d & 0xFFFFFFFF)), lambda b, c, d: b ^ c ^ d]
    for off in range(0, len(m), 64):
        x = [int.from_bytes(m[off + 4 * i:off + 4 * i + 4], "little") for i in range(16)] + [0] * 4
        a, b, c, d, e = h
        for r in range(4):
            for j in range(4):
                i0, i1, i2, i3 = extra[r][j]
                x[16 + j] = x[i0] ^ x[i1] ^ x[i2] ^ x[i3]
            for j in range(20):
                t = (_rotl(a, s1[j]) + (fs[r](b, c, d) & 0xFFFFFFFF) + e + x[order[r][j]] + k[r]) & 0xFFFFFFFF
                e, d, c, b, a = d, c, _rotl(b, s2[r]), a, t
        h = [(v + w) & 0xFFFFFFFF for v, w in zip(h, [a, b, c, d, e])]
    return b"".join(v.to_bytes(4, "little") for v in h)


for text, want in [(b"", "307964ef34151d37c8047adec7ab50f4ff89762d"),
                   (b"abc", "975e810488cf2a3d49838478124afce4b1c78804"),
                   (b"a" * 1000000, "d6ad6f0608b878da9b87999c2525cc84f4c9f18d")]:
    assert has160(text).hex() == want


# ---- Hash_DRBG reference (SP 800-90A, SHA-256) -------------------------------
# Each step names its place in SP 800-90A Rev. 1: section 10.1 table 2 (seedlen),
# 10.3.1 (Hash_df), 10.1.1.2 instantiate, 10.1.1.3 reseed, 10.1.1.4 generate
# with Hashgen, and 9.3.1 step 7 for a request with prediction resistance.
SEEDLEN = 55  # 10.1 table 2: seedlen 440 bits for SHA-256


def _hash(b):
    return hashlib.sha256(b).digest()


def _df(data):
    # 10.3.1: len = ceil(440 / 256) = 2 rounds of
    # Hash(counter || no_of_bits_to_return (32 bits) || input), counter from 0x01;
    # the leftmost seedlen bits.
    out = b""
    for i in range(1, 3):
        out += _hash(bytes([i]) + (SEEDLEN * 8).to_bytes(4, "big") + data)
    return out[:SEEDLEN]


def _add(*vals):
    # The "+" of 10.1.1.4: the sum modulo 2^seedlen.
    return (sum(int.from_bytes(v, "big") if isinstance(v, bytes) else v for v in vals)
            % (1 << (8 * SEEDLEN))).to_bytes(SEEDLEN, "big")


class HashDrbg:
    def __init__(self, entropy, nonce, pers):
        self.v = _df(entropy + nonce + pers)  # 10.1.1.2 steps 1-3
        self.c = _df(b"\x00" + self.v)        # 10.1.1.2 step 4
        self.counter = 1                      # 10.1.1.2 step 5

    def reseed(self, entropy, add):
        self.v = _df(b"\x01" + self.v + entropy + add)  # 10.1.1.3 steps 1-3
        self.c = _df(b"\x00" + self.v)                   # 10.1.1.3 step 4
        self.counter = 1                                 # 10.1.1.3 step 5

    def generate(self, n, add):
        # 10.1.1.4; step 1 (reseed interval) is never reached by these cases.
        if add:  # step 2: w = Hash(0x02 || V || additional_input), V = V + w
            self.v = _add(self.v, _hash(b"\x02" + self.v + add))
        out, data = b"", self.v  # step 3, Hashgen steps 2-3
        while len(out) < n:      # Hashgen step 4: W = W || Hash(data), data = data + 1
            out += _hash(data)
            data = _add(data, 1)
        # steps 4-6: H = Hash(0x03 || V), V = V + H + C + reseed_counter, counter + 1
        self.v = _add(self.v, _hash(b"\x03" + self.v), self.c, self.counter)
        self.counter += 1
        return out[:n]  # Hashgen step 5: the leftmost bits


# ---- helpers -------------------------------------------------------------------
HERE = os.path.dirname(os.path.abspath(__file__))
KEYS = os.path.join(HERE, "keys")
OUTPUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "vectors.cpp")


def run(args, data=None):
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def pattern(n, seed):
    # Fixed test bytes: SHA-256 in counter mode over a label.
    out = b""
    i = 0
    while len(out) < n:
        out += hashlib.sha256(b"selftest %s %d" % (seed.encode(), i)).digest()
        i += 1
    return out[:n]


def carray(name, data, static=True):
    body = ",".join("0x%02x" % b for b in data)
    lines = [body[i:i + 100] for i in range(0, len(body), 100)]
    return "%sconst unsigned char %s[%d] = {\n  %s};\n" % (
        "static " if static else "", name, len(data), "\n  ".join(lines))


out = ["// Generated by gen_selftest_vectors.py; do not edit.",
       "// Known-answer data of the power-up self tests (test data only).",
       '#include "selftest/internal.h"', "", "namespace crypto::detail {", ""]

# ---- hashes and HMAC ----
msg = b"abcde"
out.append(carray("kHashHas160", has160(msg)))
for n in (1, 224, 256, 384, 512):
    out.append(carray("kHashSha%d" % n, hashlib.new("sha%d" % n if n != 1 else "sha1", msg).digest()))
# SHA-384/512 take runs of eight blocks and more through code of their own
# (the message schedules of eight blocks side by side), which a five-byte
# message never reaches: a message of eight blocks and five bytes does.
long_msg = pattern(8 * 128 + 5, "long hash message")
out.append(carray("kLongHashMessage", long_msg, static=False))
for n in (384, 512):
    out.append(carray("kLongHashSha%d" % n, hashlib.new("sha%d" % n, long_msg).digest()))
hkey = b"zrk"
out.append(carray("kHmacSha1", hmac.new(hkey, msg, hashlib.sha1).digest()))
for n in (256, 384, 512):
    out.append(carray("kHmacSha%d" % n, hmac.new(hkey, msg, getattr(hashlib, "sha%d" % n)).digest()))


# ---- ciphers ----
def seed_enc(key, iv, mode, data):
    m = {"ECB": modes.ECB(), "CBC": modes.CBC(iv), "OFB": modes.OFB(iv), "CFB": modes.CFB(iv)}[mode]
    e = Cipher(algorithms.SEED(key), m).encryptor()
    return e.update(data) + e.finalize()


def ossl_enc(cipher, key, iv, data):
    args = ["openssl", "enc", "-" + cipher, "-K", key.hex(), "-nopad"]
    if iv is not None:
        args += ["-iv", iv.hex()]
    return run(args, data)


cipher_cases = []  # (code, cipher, mode, key, iv, pt, ct)
sk, siv = pattern(16, "seed key"), pattern(16, "seed iv")
for code, mode, size in [(2021, "ECB", 16), (2022, "CBC", 16), (2024, "OFB", 48), (2023, "CFB", 16)]:
    pt = pattern(size, "seed pt " + mode)
    cipher_cases.append((code, 304, mode, sk, None if mode == "ECB" else siv, pt, seed_enc(sk, siv, mode, pt)))
for bits in (128, 192, 256):
    ak, aiv = pattern(bits // 8, "aria key %d" % bits), pattern(16, "aria iv %d" % bits)
    sizes = {"ECB": 32, "CBC": 16, "OFB": 48, "CFB": 16} if bits == 128 else {m: 16 for m in ("ECB", "CBC", "OFB", "CFB")}
    for code, mode in [(2025, "ECB"), (2026, "CBC"), (2028, "OFB"), (2027, "CFB")]:
        pt = pattern(sizes[mode], "aria pt %d %s" % (bits, mode))
        ct = ossl_enc("aria-%d-%s" % (bits, mode.lower()), ak, None if mode == "ECB" else aiv, pt)
        cipher_cases.append((code, 305, mode, ak, None if mode == "ECB" else aiv, pt, ct))
# AES: NIST SP 800-38A Appendix F, first block of each example.
aes_pt = bytes.fromhex("6bc1bee22e409f96e93d7e117393172a")
aes_iv = bytes.fromhex("000102030405060708090a0b0c0d0e0f")
aes = {
    128: ("2b7e151628aed2a6abf7158809cf4f3c", "3ad77bb40d7a3660a89ecaf32466ef97",
          "7649abac8119b246cee98e9b12e9197d", "3b3fd92eb72dad20333449f8e83cfb4a",
          "3b3fd92eb72dad20333449f8e83cfb4a"),
    192: ("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "bd334f1d6e45f25ff712a214571fa5cc",
          "4f021db243bc633d7178183a9fa071e8", "cdc80d6fddf18cab34c25909c99a4174",
          "cdc80d6fddf18cab34c25909c99a4174"),
    256: ("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
          "f3eed1bdb5d2a03c064b5a7e3db181f8", "f58c4c04d6e5f1ba779eabfb5f7bfbd6",
          "dc7e84bfda79164b7ecd8486985d3860", "dc7e84bfda79164b7ecd8486985d3860"),
}
for bits, (key, ecb, cbc, cfb, ofb) in aes.items():
    key = bytes.fromhex(key)
    for code, mode, ct in [(2029, "ECB", ecb), (2030, "CBC", cbc), (2031, "CFB", cfb), (2032, "OFB", ofb)]:
        ct = bytes.fromhex(ct)
        assert ossl_enc("aes-%d-%s" % (bits, mode.lower()), key, None if mode == "ECB" else aes_iv, aes_pt) == ct
        cipher_cases.append((code, 303, mode, key, None if mode == "ECB" else aes_iv, aes_pt, ct))
# AES on eight blocks: ECB both ways and CBC and CFB decryption run eight
# blocks side by side on the AES instructions, code that one block never
# enters (one instance per key size).
for bits in (128, 192, 256):
    key, iv = pattern(bits // 8, "aes long key %d" % bits), pattern(16, "aes long iv %d" % bits)
    for code, mode in [(2029, "ECB"), (2030, "CBC"), (2031, "CFB")]:
        pt = pattern(8 * 16, "aes long pt %d %s" % (bits, mode))
        m = {"ECB": modes.ECB(), "CBC": modes.CBC(iv), "CFB": modes.CFB(iv)}[mode]
        e = Cipher(algorithms.AES(key), m).encryptor()
        ct = e.update(pt) + e.finalize()
        assert ossl_enc("aes-%d-%s" % (bits, mode.lower()), key, None if mode == "ECB" else iv, pt) == ct
        cipher_cases.append((code, 303, mode, key, None if mode == "ECB" else iv, pt, ct))

mode_no = {"CBC": 402, "CFB": 403, "ECB": 404, "OFB": 405}
rows = []
for i, (code, alg, mode, key, iv, pt, ct) in enumerate(cipher_cases):
    out.append(carray("kCipherKey%d" % i, key))
    if iv is not None:
        out.append(carray("kCipherIv%d" % i, iv))
    out.append(carray("kCipherPt%d" % i, pt))
    out.append(carray("kCipherCt%d" % i, ct))
    rows.append("  {%d, %d, %d, kCipherKey%d, %d, %s, %d, kCipherPt%d, kCipherCt%d, %d}," % (
        code, alg, mode_no[mode], i, len(key), "kCipherIv%d" % i if iv is not None else "nullptr",
        len(iv) if iv is not None else 0, i, i, len(pt)))
out.append("const CipherCase kCipherCases[%d] = {\n%s\n};\n" % (len(rows), "\n".join(rows)))
out.append("const int kCipherCaseCount = %d;\n" % len(rows))

# ---- RSA ----
tmp_dir = tempfile.TemporaryDirectory()  # removed at exit
tmp = tmp_dir.name
rsa_rows = []
msg128 = pattern(128, "rsa sign message")
out.append(carray("kSignMessage", msg128, static=False))
for i, bits in enumerate([1024, 1024, 1024, 2048, 2048, 2048]):
    pem = os.path.join(KEYS, "rsa%d.pem" % i)
    if not os.path.exists(pem):
        run(["openssl", "genrsa", "-traditional", "-out", pem, str(bits)])
    der = run(["openssl", "rsa", "-in", pem, "-traditional", "-outform", "DER"])
    pub = run(["openssl", "rsa", "-in", pem, "-RSAPublicKey_out", "-outform", "DER"])
    pubpem = os.path.join(tmp, "p%d.pem" % i)
    run(["openssl", "rsa", "-in", pem, "-pubout", "-out", pubpem])
    m86 = pattern(86, "oaep message %d" % i)
    kept = os.path.join(KEYS, "oaep%d.hex" % i)
    if not os.path.exists(kept):
        ct = run(["openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", pubpem, "-pkeyopt",
                  "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1", "-pkeyopt", "rsa_mgf1_md:sha1"], m86)
        with open(kept, "w") as f:
            f.write(ct.hex() + "\n")
    with open(kept) as f:
        ct = bytes.fromhex(f.read().strip())
    assert run(["openssl", "pkeyutl", "-decrypt", "-inkey", pem, "-pkeyopt", "rsa_padding_mode:oaep"], ct) == m86
    out.append(carray("kRsaPrivate%d" % i, der))
    out.append(carray("kRsaPublic%d" % i, pub))
    out.append(carray("kOaepMessage%d" % i, m86))
    out.append(carray("kOaepCipher%d" % i, ct))
    sigs = []
    if bits == 1024:
        for scheme, md in [(201, "sha1"), (203, "sha256"), (204, "sha384"), (205, "sha512")]:
            sig = run(["openssl", "dgst", "-" + md, "-sign", pem], msg128)
            out.append(carray("kSig%d_%d" % (i, scheme), sig))
            sigs.append("kSig%d_%d" % (i, scheme))
    rsa_rows.append("  {kRsaPrivate%d, %d, kRsaPublic%d, %d, kOaepMessage%d, kOaepCipher%d, %d, {%s}}," % (
        i, len(der), i, len(pub), i, i, len(ct), ", ".join(sigs) if sigs else "nullptr, nullptr, nullptr, nullptr"))
out.append("const RsaCase kRsaCases[6] = {\n%s\n};\n" % "\n".join(rsa_rows))

# ---- Diffie-Hellman: RFC 3526 3072-bit MODP group, generator 2 ----
p3072 = int(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AAAC42DAD33170D04507A33A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
    "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864D87602733EC86A64521F2B18177B200C"
    "BBE117577A615D6C770988C0BAD946E208E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF", 16)
xa, xb = pattern(32, "dh private a"), pattern(32, "dh private b")
ya = pow(2, int.from_bytes(xa, "big"), p3072)
yb = pow(2, int.from_bytes(xb, "big"), p3072)
k = pow(yb, int.from_bytes(xa, "big"), p3072)
assert k == pow(ya, int.from_bytes(xb, "big"), p3072)
out.append(carray("kDhPrime", p3072.to_bytes(384, "big")))
out.append(carray("kDhPrivateA", xa))
out.append(carray("kDhPrivateB", xb))
kb = k.to_bytes((k.bit_length() + 7) // 8, "big")
out.append(carray("kDhSecret", kb))

# ---- Hash_DRBG: 16 cases of SHA-256 ----
drbg_rows = []
for case in range(1, 17):
    pr = 1 if case <= 8 else 0
    pers_len = 32 if case in (5, 6, 7, 8, 13, 14, 15, 16) else 0
    add_len = 32 if case in (3, 4, 7, 8, 11, 12, 15, 16) else 0
    t = lambda name, n: pattern(n, "drbg %d %s" % (case, name))
    ent, nonce, pers = t("entropy", 32), t("nonce", 16), t("pers", pers_len)
    add1, add2, addr = t("add1", add_len), t("add2", add_len), t("add reseed", add_len)
    er, epr1, epr2 = t("entropy reseed", 32), t("entropy pr1", 32), t("entropy pr2", 32)
    d = HashDrbg(ent, nonce, pers)
    if pr:
        # 9.3.1 step 7: each request reseeds with fresh entropy and its
        # additional input (7.1), then generates with additional input Null (7.3).
        d.reseed(epr1, add1)
        d.generate(32, b"")
        d.reseed(epr2, add2)
        bits = d.generate(32, b"")
    else:
        d.generate(32, add1)
        d.reseed(er, addr)
        bits = d.generate(32, add2)
    drbg_rows.append((pr, pers_len, add_len, ent, nonce, pers, add1, add2, addr, er, epr1, epr2, bits))


def slots(name, idx):
    data = b""
    for r in drbg_rows:
        v = r[idx]
        data += v + bytes(250 - len(v))
    return carray(name, data, static=False)


out.append("// Inputs of the 16 DRBG cases in slots of 250 bytes per case.")
for name, idx in [("sEntropyInput", 3), ("sNonce", 4), ("sPersonalizationString", 5), ("sAdditionalInput1", 6),
                  ("sAdditionalInput2", 7), ("sAdditionalInputReseed", 8), ("sEntropyInputReseed", 9),
                  ("sEntropyInputPR1", 10), ("sEntropyInputPR2", 11), ("sExpectedReturnedBits", 12)]:
    out.append(slots(name, idx))
out.append("const int32_t iAlg[16] = {%s};" % ", ".join(["104"] * 16))
out.append("const int32_t iPredictionResistance[16] = {%s};" % ", ".join(str(r[0]) for r in drbg_rows))
out.append("const int32_t iEntropyLen[16] = {%s};" % ", ".join(["32"] * 16))
out.append("const int32_t iNonceLen[16] = {%s};" % ", ".join(["16"] * 16))
out.append("const int32_t iPersonalizationStringLen[16] = {%s};" % ", ".join(str(r[1]) for r in drbg_rows))
out.append("const int32_t iAdditionalInputLen[16] = {%s};" % ", ".join(str(r[2]) for r in drbg_rows))
out.append("")

# ---- the tables the tests read ----
out.append("const HashCase kHashCases[6] = {\n"
           "  {2001, 0, kHashHas160, 20},\n  {2002, 1, kHashSha1, 20},\n  {2003, 28, kHashSha224, 28},\n"
           "  {2004, 32, kHashSha256, 32},\n  {2005, 48, kHashSha384, 48},\n  {2006, 64, kHashSha512, 64},\n};\n")
out.append("const HashCase kLongHashCases[2] = {\n"
           "  {2005, 48, kLongHashSha384, 48},\n  {2006, 64, kLongHashSha512, 64},\n};\n")
out.append("const HashCase kHmacCases[4] = {\n"
           "  {2012, 1, kHmacSha1, 20},\n  {2014, 32, kHmacSha256, 32},\n  {2015, 48, kHmacSha384, 48},\n"
           "  {2016, 64, kHmacSha512, 64},\n};\n")
out.append("const DhCase kDhCase = {kDhPrime, 384, kDhPrivateA, kDhPrivateB, 32, kDhSecret, %d};\n" % len(kb))
out.append("}  // namespace crypto::detail")
with open(OUTPUT, "w") as f:
    f.write("\n".join(out) + "\n")
