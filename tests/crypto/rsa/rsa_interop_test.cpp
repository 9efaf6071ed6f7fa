// RSA against openssl in both directions: keys, signatures, encryption.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "rsa_test_util.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/rsa.h"

namespace {

using morv_test::Bytes;
using morv_test::to_hex;
using rsa_test::len32;
using rsa_test::openssl_key;
using rsa_test::write_temp;

struct Key {
  zr_rsa_context ctx;
  Key() { zr_rsa_init(&ctx, 0, 0); }
  ~Key() { zr_rsa_free(&ctx); }
};

Bytes der_of(int32_t (*set)(const zr_rsa_context*, unsigned char*, int32_t*), const zr_rsa_context* c) {
  Bytes out(4096);
  int32_t n = 0;
  EXPECT_EQ(set(c, out.data(), &n), 0);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Keys made here: openssl checks them and re-encodes them to the same bytes.
TEST(RsaKeys, GeneratedKeysPassOpensslAndEncodeAsOpensslDoes) {
  for (int bits : {1024, 2048}) {
    Key k;
    ASSERT_EQ(zr_rsa_gen_key(&k.ctx, bits, 65537), 0);
    EXPECT_EQ(zrbn_msb(&k.ctx.N), bits);
    EXPECT_EQ(k.ctx.len, bits / 8);
    EXPECT_GT(zrbn_cmp_zrbn(&k.ctx.P, &k.ctx.Q), 0);
    EXPECT_EQ(zr_rsa_check_privkey(&k.ctx), 0);
    Bytes priv = der_of(zr_rsa_set_prikey, &k.ctx);
    Bytes pub = der_of(zr_rsa_set_pubkey, &k.ctx);
    std::string ppath = write_temp("gen" + std::to_string(bits) + ".der", priv);
    std::string qpath = write_temp("gen" + std::to_string(bits) + ".pub.der", pub);
    std::string check = morv_test::openssl({"rsa", "-inform", "DER", "-in", ppath, "-check", "-noout"});
    EXPECT_NE(check.find("RSA key ok"), std::string::npos) << check;
    std::string again = rsa_test::shared_dir().file("again.der");
    morv_test::openssl({"rsa", "-inform", "DER", "-in", ppath, "-outform", "DER", "-traditional",
                        "-out", again});
    EXPECT_EQ(to_hex(morv_test::read_file(again)), to_hex(priv));
    morv_test::openssl({"rsa", "-RSAPublicKey_in", "-inform", "DER", "-in", qpath,
                        "-RSAPublicKey_out", "-outform", "DER", "-out", again});
    EXPECT_EQ(to_hex(morv_test::read_file(again)), to_hex(pub));
  }
}

// A key of 1025 bits, made here: its PSS blocks have emBits = 1024, a
// multiple of 8 (the block's first byte is then zero).
const rsa_test::OpensslKey& odd_key() {
  static Bytes der = [] {
    Key k;
    EXPECT_EQ(zr_rsa_gen_key(&k.ctx, 1025, 65537), 0);
    return der_of(zr_rsa_set_prikey, &k.ctx);
  }();
  return openssl_key(1025, der);
}

const rsa_test::OpensslKey& key_of(int bits) { return bits == 1025 ? odd_key() : openssl_key(bits); }

TEST(RsaKeys, OpensslKeysReadAndWriteBack) {
  for (int bits : {1024, 2048, 1025}) {
    const auto& ok = key_of(bits);
    Key k;
    ASSERT_EQ(zr_rsa_get_prikey(&k.ctx, ok.priv_der.data(), len32(ok.priv_der)), 0);
    EXPECT_EQ(k.ctx.len, (bits + 7) / 8);  // the sign byte of N is not counted
    EXPECT_EQ(to_hex(der_of(zr_rsa_set_prikey, &k.ctx)), to_hex(ok.priv_der));
    EXPECT_EQ(to_hex(der_of(zr_rsa_set_pubkey, &k.ctx)), to_hex(ok.pub_der));
    // The public key as RSAPublicKey, SubjectPublicKeyInfo and certificate.
    for (const Bytes* form : {&ok.pub_der, &ok.spki_der, &ok.cert_der}) {
      Key p;
      ASSERT_EQ(zr_rsa_get_pubkey(&p.ctx, form->data(), len32(*form)), 0);
      EXPECT_EQ(zrbn_cmp_zrbn(&p.ctx.N, &k.ctx.N), 0);
      EXPECT_EQ(zrbn_cmp_zrbn(&p.ctx.E, &k.ctx.E), 0);
      EXPECT_EQ(p.ctx.len, k.ctx.len);
    }
    // Reads stay inside the length given: every truncation is refused.
    for (size_t cut : {size_t{1}, size_t{10}, ok.priv_der.size() / 2, ok.priv_der.size() - 1}) {
      Key t;
      EXPECT_EQ(zr_rsa_get_prikey(&t.ctx, ok.priv_der.data(), static_cast<int32_t>(cut)), -1) << cut;
    }
    for (size_t cut : {size_t{3}, ok.pub_der.size() - 1}) {
      Key t;
      EXPECT_EQ(zr_rsa_get_pubkey(&t.ctx, ok.pub_der.data(), static_cast<int32_t>(cut)), -1) << cut;
    }
  }
}

struct SchemeCase {
  int32_t scheme;
  const char* digest;
  bool pss;
};
const SchemeCase kSchemes[] = {{201, "sha1", false}, {203, "sha256", false}, {204, "sha384", false},
                               {205, "sha512", false}, {206, "sha1", true},  {207, "sha1", true},
                               {209, "sha256", true}};

std::vector<std::string> verify_args(const SchemeCase& s, const std::string& pub, const std::string& sig,
                                     const std::string& data) {
  std::vector<std::string> a{"dgst", std::string("-") + s.digest, "-verify", pub, "-signature", sig};
  if (s.pss) {
    a.insert(a.end(), {"-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:digest"});
  }
  a.push_back(data);
  return a;
}

// Our signatures verify with openssl; openssl's verify here; changed ones
// do not.
TEST(RsaSignatures, InteroperateWithOpensslBothWays) {
  Bytes data = morv_test::bytes_of("The quick brown fox signs the national PKI test data.");
  std::string data_path = write_temp("data.bin", data);
  Bytes other = morv_test::bytes_of("Other data.");
  for (int bits : {2048, 1025}) {
    const auto& k = key_of(bits);
    for (const auto& s : kSchemes) {
      SCOPED_TRACE(std::to_string(bits) + " " + std::to_string(s.scheme));
      unsigned char sig[512];
      int32_t siglen = 0;
      ASSERT_EQ(zr_rsa_sign(s.scheme, k.priv_der.data(), len32(k.priv_der), data.data(), len32(data),
                            sig, &siglen), 0);
      ASSERT_EQ(siglen, (bits + 7) / 8);
      std::string sig_path = write_temp("sig.bin", Bytes(sig, sig + siglen));
      std::string out = morv_test::openssl(verify_args(s, k.pub_pem, sig_path, data_path));
      EXPECT_NE(out.find("Verified OK"), std::string::npos) << out;
      EXPECT_EQ(zr_rsa_verify(s.scheme, k.cert_der.data(), len32(k.cert_der), data.data(),
                              len32(data), sig, siglen), 0);
      // openssl's signature of the same data.
      std::vector<std::string> sign_args{"dgst", std::string("-") + s.digest, "-sign", k.pem};
      if (s.pss) {
        sign_args.insert(sign_args.end(), {"-sigopt", "rsa_padding_mode:pss", "-sigopt",
                                           "rsa_pss_saltlen:digest"});
      }
      sign_args.insert(sign_args.end(), {"-out", sig_path, data_path});
      morv_test::openssl(sign_args);
      Bytes theirs = morv_test::read_file(sig_path);
      EXPECT_EQ(zr_rsa_verify(s.scheme, k.spki_der.data(), len32(k.spki_der), data.data(),
                              len32(data), theirs.data(), len32(theirs)), 0);
      if (!s.pss) {
        // v1.5 is deterministic: the same bytes as openssl.
        EXPECT_EQ(to_hex(theirs), to_hex(sig, static_cast<size_t>(siglen)));
      }
      EXPECT_EQ(zr_rsa_verify(s.scheme, k.pub_der.data(), len32(k.pub_der), other.data(),
                              len32(other), theirs.data(), len32(theirs)), ZR_RSA_ERR_VERIFY);
      Bytes changed = theirs;
      changed[changed.size() / 2] ^= 0x01;
      EXPECT_NE(zr_rsa_verify(s.scheme, k.pub_der.data(), len32(k.pub_der), data.data(),
                              len32(data), changed.data(), len32(changed)), 0);
      // The length given must be the modulus length.
      EXPECT_EQ(zr_rsa_verify(s.scheme, k.pub_der.data(), len32(k.pub_der), data.data(),
                              len32(data), theirs.data(), len32(theirs) - 1), ZR_RSA_ERR_BAD_INPUT);
    }
  }
  // PSS signs with a fresh salt each time; both verify.
  const auto& k = openssl_key(2048);
  unsigned char s1[256], s2[256];
  int32_t l1 = 0, l2 = 0;
  ASSERT_EQ(zr_rsa_sign(209, k.priv_der.data(), len32(k.priv_der), data.data(), len32(data), s1, &l1), 0);
  ASSERT_EQ(zr_rsa_sign(209, k.priv_der.data(), len32(k.priv_der), data.data(), len32(data), s2, &l2), 0);
  EXPECT_NE(to_hex(s1, 256), to_hex(s2, 256));
  EXPECT_EQ(zr_rsa_verify(209, k.pub_der.data(), len32(k.pub_der), data.data(), len32(data), s2, l2), 0);
  // Refused schemes do nothing.
  for (int32_t scheme : {202, 208, 210, 211, 200, 212}) {
    std::memset(s1, 0x5A, sizeof s1);
    EXPECT_EQ(zr_rsa_sign(scheme, k.priv_der.data(), len32(k.priv_der), data.data(), len32(data), s1, &l1),
              ZR_RSA_ERR_GENERIC);
    EXPECT_EQ(s1[0], 0x5A);
  }
  // A signature of another key fails.
  const auto& other_key = openssl_key(1024);
  unsigned char s3[128];
  int32_t l3 = 0;
  ASSERT_EQ(zr_rsa_sign(203, other_key.priv_der.data(), len32(other_key.priv_der), data.data(),
                        len32(data), s3, &l3), 0);
  Bytes padded(256, 0);
  std::memcpy(padded.data() + 128, s3, 128);
  int32_t rc = zr_rsa_verify(203, k.pub_der.data(), len32(k.pub_der), data.data(), len32(data),
                             padded.data(), 256);
  EXPECT_TRUE(rc == ZR_RSA_ERR_INVALID_PADDING || rc == ZR_RSA_ERR_VERIFY) << rc;
  // sign_hash takes the scheme's hash length only.
  unsigned char digest[32];
  sha256(digest, data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_EQ(zr_rsa_sign_hash(203, k.priv_der.data(), len32(k.priv_der), digest, 32, s1, &l1), 0);
  EXPECT_EQ(zr_rsa_verify(203, k.pub_der.data(), len32(k.pub_der), data.data(), len32(data), s1, l1), 0);
  EXPECT_EQ(zr_rsa_sign_hash(203, k.priv_der.data(), len32(k.priv_der), digest, 20, s1, &l1),
            ZR_RSA_ERR_BAD_INPUT);
  EXPECT_EQ(zr_rsa_sign_hash(203, k.priv_der.data(), len32(k.priv_der), digest, 33, s1, &l1),
            ZR_RSA_ERR_BAD_INPUT);
}

// Shapes of PKCS #1 v1.5 blocks that lenient parsers accept: each is given a
// valid RSA signature with the private key and must still be refused.
TEST(RsaSignatures, LenientBlockShapesAreRefused) {
  const auto& k = openssl_key(2048);
  Key key;
  ASSERT_EQ(zr_rsa_get_prikey(&key.ctx, k.priv_der.data(), len32(k.priv_der)), 0);
  Bytes data = morv_test::bytes_of("forgery target");
  unsigned char h[32];
  sha256(h, data.data(), static_cast<uint32_t>(data.size()));
  const Bytes prefix = morv_test::from_hex("3031300d060960864801650304020105000420");
  const Bytes prefix_no_null = morv_test::from_hex("302f300b0609608648016503040201" "0420");
  const Bytes prefix_long_len = morv_test::from_hex("308131300d060960864801650304020105000420");
  const size_t k_len = 256;
  auto block = [&](const Bytes& head, size_t ff, const Bytes& tail_extra, const Bytes& info,
                   unsigned char pad = 0xFF) {
    Bytes em = head;
    em.insert(em.end(), ff, pad);
    em.push_back(0x00);
    em.insert(em.end(), info.begin(), info.end());
    em.insert(em.end(), h, h + 32);
    em.insert(em.end(), tail_extra.begin(), tail_extra.end());
    // Fill to the block size with garbage after the hash where the shape
    // leaves room (the classic signature-forgery tail).
    while (em.size() < k_len) em.push_back(0xA5);
    em.resize(k_len);
    return em;
  };
  const Bytes h01 = morv_test::from_hex("0001");
  const size_t full = k_len - 3 - prefix.size() - 32;
  struct Shape {
    const char* name;
    Bytes em;
  } shapes[] = {
      {"garbage after the hash", block(h01, full - 20, {}, prefix)},
      {"short padding", block(h01, 7, {}, prefix)},
      {"no padding", block(h01, 0, {}, prefix)},
      {"missing NULL", block(h01, full + 2, {}, prefix_no_null)},
      {"long-form length", block(h01, full - 1, {}, prefix_long_len)},
      {"padding byte not FF", block(h01, full, {}, prefix, 0xFE)},
      {"block type 2", block(morv_test::from_hex("0002"), full, {}, prefix)},
      {"leading byte not zero", block(morv_test::from_hex("0101"), full, {}, prefix)},
  };
  for (const auto& s : shapes) {
    ASSERT_EQ(s.em.size(), k_len) << s.name;
    unsigned char sig[256];
    ASSERT_EQ(zr_rsa_private(&key.ctx, s.em.data(), sig), 0) << s.name;
    EXPECT_NE(zr_rsa_verify(203, k.pub_der.data(), len32(k.pub_der), data.data(), len32(data), sig, 256), 0)
        << s.name;
  }
  // Control: the proper block through the same path verifies.
  Bytes good = block(h01, full, {}, prefix);
  unsigned char sig[256];
  ASSERT_EQ(zr_rsa_private(&key.ctx, good.data(), sig), 0);
  EXPECT_EQ(zr_rsa_verify(203, k.pub_der.data(), len32(k.pub_der), data.data(), len32(data), sig, 256), 0);
  // The v1.5 block of SHA-256 for 2048 bits: 202 FF bytes, the 19-byte
  // prefix and the hash.
  unsigned char em[256];
  ASSERT_EQ(zr_rsa_public(&key.ctx, sig, em), 0);
  EXPECT_EQ(to_hex(em, 256), to_hex(good));
  EXPECT_EQ(full, 202u);
}

std::vector<std::string> pkeyutl(const std::string& op, const std::string& key, bool oaep, bool pubin,
                                 const std::string& in, const std::string& out) {
  std::vector<std::string> a{"pkeyutl", op, "-inkey", key, "-in", in, "-out", out};
  if (pubin) a.push_back("-pubin");
  if (oaep) a.insert(a.end(), {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1"});
  else a.insert(a.end(), {"-pkeyopt", "rsa_padding_mode:pkcs1"});
  return a;
}

TEST(RsaEncryption, InteroperatesWithOpensslBothWays) {
  for (int bits : {1024, 2048}) {
    const auto& k = openssl_key(bits);
    const int32_t kb = bits / 8;
    for (int32_t scheme : {500, 501}) {
      SCOPED_TRACE(std::to_string(bits) + " " + std::to_string(scheme));
      const bool oaep = scheme == 501;
      const int32_t max = oaep ? kb - 42 : kb - 11;
      for (int32_t n : {1, 17, max}) {
        Bytes msg(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) msg[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + n);
        unsigned char ct[512];
        int32_t ctlen = 0;
        ASSERT_EQ(zr_rsa_encrypt(0, scheme, k.cert_der.data(), len32(k.cert_der), msg.data(), n, ct, &ctlen), 0);
        ASSERT_EQ(ctlen, kb);
        std::string in = write_temp("ct.bin", Bytes(ct, ct + ctlen));
        std::string out = rsa_test::shared_dir().file("pt.bin");
        morv_test::openssl(pkeyutl("-decrypt", k.pem, oaep, false, in, out));
        EXPECT_EQ(to_hex(morv_test::read_file(out)), to_hex(msg));
        // openssl's encryption decrypts here.
        std::string min = write_temp("msg.bin", msg);
        morv_test::openssl(pkeyutl("-encrypt", k.pub_pem, oaep, true, min, in));
        Bytes theirs = morv_test::read_file(in);
        unsigned char pt[512];
        int32_t ptlen = 0;
        ASSERT_EQ(zr_rsa_decrypt(1, scheme, k.priv_der.data(), len32(k.priv_der), theirs.data(),
                                 len32(theirs), pt, &ptlen), 0);
        EXPECT_EQ(to_hex(pt, static_cast<size_t>(ptlen)), to_hex(msg));
        // The ciphertext length must be the modulus length.
        EXPECT_EQ(zr_rsa_decrypt(1, scheme, k.priv_der.data(), len32(k.priv_der), theirs.data(),
                                 len32(theirs) - 1, pt, &ptlen), ZR_RSA_ERR_BAD_INPUT);
      }
      Bytes too_long(static_cast<size_t>(max + 1), 0x41);
      unsigned char ct[512];
      int32_t ctlen = 0;
      EXPECT_EQ(zr_rsa_encrypt(0, scheme, k.pub_der.data(), len32(k.pub_der), too_long.data(),
                               max + 1, ct, &ctlen), ZR_RSA_ERR_BAD_INPUT);
    }
  }
  // With the private key: block type 1, which openssl recovers as a
  // signature block, and which decrypts here with the public key.
  const auto& k = openssl_key(2048);
  Bytes msg = morv_test::bytes_of("secret key and IV");
  unsigned char ct[256];
  int32_t ctlen = 0;
  ASSERT_EQ(zr_rsa_encrypt(1, 500, k.priv_der.data(), len32(k.priv_der), msg.data(), len32(msg), ct, &ctlen), 0);
  std::string in = write_temp("ct1.bin", Bytes(ct, ct + ctlen));
  std::string out = rsa_test::shared_dir().file("rec.bin");
  morv_test::openssl({"pkeyutl", "-verifyrecover", "-pubin", "-inkey", k.pub_pem, "-in", in, "-out", out,
                      "-pkeyopt", "rsa_padding_mode:pkcs1"});
  EXPECT_EQ(to_hex(morv_test::read_file(out)), to_hex(msg));
  unsigned char pt[512];
  int32_t ptlen = 0;
  ASSERT_EQ(zr_rsa_decrypt(0, 500, k.pub_der.data(), len32(k.pub_der), ct, ctlen, pt, &ptlen), 0);
  EXPECT_EQ(to_hex(pt, static_cast<size_t>(ptlen)), to_hex(msg));
}

// Decryption of hand-made blocks: the padding rules, one code for all of
// their failures.
TEST(RsaEncryption, PaddingChecksOfDecryption) {
  const auto& k = openssl_key(1024);
  Key pub, priv;
  ASSERT_EQ(zr_rsa_get_pubkey(&pub.ctx, k.pub_der.data(), len32(k.pub_der)), 0);
  auto encrypt_raw = [&](const Bytes& em) {
    Bytes ct(128);
    EXPECT_EQ(zr_rsa_public(&pub.ctx, em.data(), ct.data()), 0);
    return ct;
  };
  auto type2 = [](size_t nonzero, bool separator, unsigned char first = 0x00, unsigned char bt = 0x02) {
    Bytes em{first, bt};
    for (size_t i = 0; i < nonzero; ++i) em.push_back(static_cast<unsigned char>(0x11 + i % 200));
    if (separator) em.push_back(0x00);
    while (em.size() < 128) em.push_back(0x42);
    return em;
  };
  struct Case {
    const char* name;
    Bytes em;
    int32_t rc;
    size_t msg_len;
  } cases[] = {
      {"eight padding bytes", type2(8, true), 0, 128 - 11},
      {"all-random padding", type2(100, true), 0, 128 - 103},
      {"seven padding bytes", type2(7, true), ZR_RSA_ERR_INVALID_PADDING, 0},
      {"empty padding", type2(0, true), ZR_RSA_ERR_INVALID_PADDING, 0},
      {"no separator", type2(126, false), ZR_RSA_ERR_INVALID_PADDING, 0},
      {"first byte not zero", type2(20, true, 0x01), ZR_RSA_ERR_INVALID_PADDING, 0},
      {"block type 1", type2(20, true, 0x00, 0x01), ZR_RSA_ERR_INVALID_PADDING, 0},
  };
  for (const auto& c : cases) {
    Bytes ct = encrypt_raw(c.em);
    unsigned char pt[512];
    int32_t ptlen = -1;
    EXPECT_EQ(zr_rsa_decrypt(1, 500, k.priv_der.data(), len32(k.priv_der), ct.data(), 128, pt, &ptlen), c.rc)
        << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(static_cast<size_t>(ptlen), c.msg_len) << c.name;
      EXPECT_EQ(to_hex(pt, c.msg_len), to_hex(c.em.data() + 128 - c.msg_len, c.msg_len));
    }
  }
  // The room given bounds the copy: too little, or a negative room, copies
  // nothing.
  {
    Key full;
    ASSERT_EQ(zr_rsa_get_prikey(&full.ctx, k.priv_der.data(), len32(k.priv_der)), 0);
    Bytes ct = encrypt_raw(type2(8, true));
    for (int32_t room : {116, -1, -128}) {
      unsigned char out[128];
      std::memset(out, 0x5A, sizeof out);
      int32_t olen = -7;
      EXPECT_EQ(zr_rsa_pkcs1_decrypt(&full.ctx, ZR_RSA_PRIVATE, &olen, ct.data(), out, room),
                ZR_RSA_ERR_OUTPUT_TOO_LARGE) << room;
      EXPECT_EQ(out[0], 0x5A) << room;
      EXPECT_EQ(olen, -7) << room;
    }
  }
  // An input not below N.
  Bytes big(128, 0xFF);
  unsigned char pt[512];
  int32_t ptlen = 0;
  EXPECT_EQ(zr_rsa_decrypt(1, 500, k.priv_der.data(), len32(k.priv_der), big.data(), 128, pt, &ptlen),
            ZR_RSA_ERR_BAD_INPUT);
  // OAEP with SHA-1 on 1024 bits: 86 bytes fit, 87 do not.
  Bytes m86(86, 1), m87(87, 1);
  unsigned char ct[128];
  int32_t ctlen = 0;
  EXPECT_EQ(zr_rsa_encrypt(0, 501, k.pub_der.data(), len32(k.pub_der), m86.data(), 86, ct, &ctlen), 0);
  EXPECT_EQ(zr_rsa_encrypt(0, 501, k.pub_der.data(), len32(k.pub_der), m87.data(), 87, ct, &ctlen),
            ZR_RSA_ERR_BAD_INPUT);
  // A damaged OAEP ciphertext fails with the padding code.
  ASSERT_EQ(zr_rsa_encrypt(0, 501, k.pub_der.data(), len32(k.pub_der), m86.data(), 86, ct, &ctlen), 0);
  ct[5] ^= 0x80;
  EXPECT_EQ(zr_rsa_decrypt(1, 501, k.priv_der.data(), len32(k.priv_der), ct, 128, pt, &ptlen),
            ZR_RSA_ERR_INVALID_PADDING);
}

TEST(RsaPrimitives, PrivateOperationChecksItsResult) {
  const auto& k = openssl_key(1024);
  Key key;
  ASSERT_EQ(zr_rsa_get_prikey(&key.ctx, k.priv_der.data(), len32(k.priv_der)), 0);
  Bytes m(128, 0x33);
  m[0] = 0;
  unsigned char s[128], back[128];
  ASSERT_EQ(zr_rsa_private(&key.ctx, m.data(), s), 0);
  ASSERT_EQ(zr_rsa_public(&key.ctx, s, back), 0);
  EXPECT_EQ(to_hex(back, 128), to_hex(m));
  // A damaged CRT value (a fault in one half) must not give out a result.
  ASSERT_EQ(zrbn_add_int(&key.ctx.DP, &key.ctx.DP, 2), 0);
  std::memset(s, 0x77, sizeof s);
  EXPECT_EQ(zr_rsa_private(&key.ctx, m.data(), s), ZR_RSA_ERR_PRIVATE);
}

// A record that takes another key (read from DER or generated in it) works
// with that key from then on, not with values kept for the key it had: each
// operation gives what a new record of the second key gives. The record
// first works with a 2048-bit key, so that its kept values are in place.
TEST(RsaPrimitives, ARecordTakingAnotherKeyWorksWithIt) {
  const auto& first = openssl_key(2048);
  // A second 2048-bit key (private and public DER), made here once.
  std::pair<Bytes, Bytes> other_2048;
  {
    Key made;
    ASSERT_EQ(zr_rsa_gen_key(&made.ctx, 2048, 65537), 0);
    other_2048 = {der_of(zr_rsa_set_prikey, &made.ctx), der_of(zr_rsa_set_pubkey, &made.ctx)};
  }
  enum class Take { kPrivateDer, kPublicDer, kGenerated };
  for (Take take : {Take::kPrivateDer, Take::kPublicDer, Take::kGenerated}) {
    for (int other_bits : {2048, 1024}) {
      SCOPED_TRACE(static_cast<int>(take) * 10000 + other_bits);
      Key key;
      ASSERT_EQ(zr_rsa_get_prikey(&key.ctx, first.priv_der.data(), len32(first.priv_der)), 0);
      Bytes m(256, 0x5c), s(256), back(256);
      m[0] = 0;
      ASSERT_EQ(zr_rsa_private(&key.ctx, m.data(), s.data()), 0);
      ASSERT_EQ(zr_rsa_public(&key.ctx, s.data(), back.data()), 0);
      ASSERT_EQ(to_hex(back), to_hex(m));
      // The second key, and a new record of it as the reference.
      Key fresh;
      Bytes second;
      if (take == Take::kGenerated) {
        ASSERT_EQ(zr_rsa_gen_key(&key.ctx, other_bits, 65537), 0);
        second = der_of(zr_rsa_set_prikey, &key.ctx);
      } else {
        const Bytes& priv = other_bits == 2048 ? other_2048.first : openssl_key(1024).priv_der;
        const Bytes& pub = other_bits == 2048 ? other_2048.second : openssl_key(1024).pub_der;
        second = priv;
        if (take == Take::kPrivateDer) {
          ASSERT_EQ(zr_rsa_get_prikey(&key.ctx, priv.data(), len32(priv)), 0);
        } else {
          ASSERT_EQ(zr_rsa_get_pubkey(&key.ctx, pub.data(), len32(pub)), 0);
        }
      }
      ASSERT_EQ(zr_rsa_get_prikey(&fresh.ctx, second.data(), len32(second)), 0);
      ASSERT_EQ(key.ctx.len, fresh.ctx.len);
      const size_t k = static_cast<size_t>(fresh.ctx.len);
      Bytes in(k, 0x3a), want(k), got(k);
      in[0] = 0;
      ASSERT_EQ(zr_rsa_public(&fresh.ctx, in.data(), want.data()), 0);
      ASSERT_EQ(zr_rsa_public(&key.ctx, in.data(), got.data()), 0);
      EXPECT_EQ(to_hex(got), to_hex(want)) << "public operation";
      if (take != Take::kPublicDer) {
        ASSERT_EQ(zr_rsa_private(&fresh.ctx, in.data(), want.data()), 0);
        EXPECT_EQ(zr_rsa_private(&key.ctx, in.data(), got.data()), 0) << "private operation";
        EXPECT_EQ(to_hex(got), to_hex(want)) << "private operation";
      }
    }
  }
}

}  // namespace
