// Keys the engine must refuse before any block is formed: moduli above 4096
// bits, and a modulus whose INTEGER carries extra leading zero bytes (its
// byte length would then disagree with its bits).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsa_test_util.h"
#include "zrcrypt/module.h"
#include "zrcrypt/rsa.h"

namespace {

using morv_test::Bytes;
using rsa_test::len32;

// DER element: tag, minimal length, content.
Bytes der_element(unsigned char tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n >= 256) {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
  } else if (n >= 128) {
    out.push_back(0x81);
  }
  out.push_back(static_cast<unsigned char>(n));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// DER INTEGER of a non-negative magnitude, with `pad` extra zero bytes in
// front of the usual form.
Bytes der_integer(const Bytes& magnitude, size_t pad = 0) {
  Bytes v(pad, 0x00);
  if (magnitude.empty() || (magnitude[0] & 0x80)) v.push_back(0x00);
  v.insert(v.end(), magnitude.begin(), magnitude.end());
  return der_element(0x02, v);
}

Bytes der_sequence(const std::vector<Bytes>& items) {
  Bytes body;
  for (const auto& i : items) body.insert(body.end(), i.begin(), i.end());
  return der_element(0x30, body);
}

Bytes magnitude(const zrbn_t* x) {
  int32_t n = zrbn_size(x);
  Bytes b(static_cast<size_t>(n < 1 ? 1 : n));
  EXPECT_EQ(zrbn_write_binary(x, b.data(), len32(b)), 0);
  return b;
}

// The private key of `der` rewritten with `pad` extra zero bytes before N.
Bytes rewritten(const Bytes& der, size_t pad) {
  zr_rsa_context k;
  zr_rsa_init(&k, 0, 0);
  EXPECT_EQ(zr_rsa_get_prikey(&k, der.data(), len32(der)), 0);
  std::vector<Bytes> items{der_integer({0x00}), der_integer(magnitude(&k.N), pad)};
  for (const zrbn_t* x : {&k.E, &k.D}) items.push_back(der_integer(magnitude(x)));
  for (const zrbn_t* x : {&k.P, &k.Q, &k.DP, &k.DQ, &k.QP}) items.push_back(der_integer(magnitude(x)));
  zr_rsa_free(&k);
  return der_sequence(items);
}

Bytes public_of(const Bytes& priv, size_t pad) {
  zr_rsa_context k;
  zr_rsa_init(&k, 0, 0);
  EXPECT_EQ(zr_rsa_get_prikey(&k, priv.data(), len32(priv)), 0);
  Bytes out = der_sequence({der_integer(magnitude(&k.N), pad), der_integer(magnitude(&k.E))});
  zr_rsa_free(&k);
  return out;
}

const unsigned char kData[] = "bounded";

// Every one-call operation with the key pair: all must fail.
void expect_all_refused(const Bytes& priv, const Bytes& pub, const std::string& what) {
  std::vector<unsigned char> sig(2048, 0), out(2048, 0);
  int32_t n = 0;
  for (int32_t scheme : {201, 203, 205, 206, 209}) {
    EXPECT_EQ(zr_rsa_sign(scheme, priv.data(), len32(priv), kData, 7, sig.data(), &n), ZR_RSA_ERR_BAD_INPUT)
        << what << " sign " << scheme;
    for (int32_t len : {512, 513, 514, 300, 128}) {
      EXPECT_NE(zr_rsa_verify(scheme, pub.data(), len32(pub), kData, 7, sig.data(), len), 0)
          << what << " verify " << scheme;
    }
  }
  for (int32_t scheme : {500, 501}) {
    EXPECT_EQ(zr_rsa_encrypt(0, scheme, pub.data(), len32(pub), kData, 7, out.data(), &n), ZR_RSA_ERR_BAD_INPUT)
        << what << " encrypt " << scheme;
    EXPECT_EQ(zr_rsa_encrypt(1, scheme, priv.data(), len32(priv), kData, 7, out.data(), &n),
              ZR_RSA_ERR_BAD_INPUT)
        << what << " encrypt2 " << scheme;
    for (int32_t len : {512, 513, 514, 300, 128}) {
      EXPECT_NE(zr_rsa_decrypt(1, scheme, priv.data(), len32(priv), sig.data(), len, out.data(), &n), 0)
          << what << " decrypt " << scheme;
      EXPECT_NE(zr_rsa_decrypt(0, scheme, pub.data(), len32(pub), sig.data(), len, out.data(), &n), 0)
          << what << " decrypt2 " << scheme;
    }
  }
}

TEST(RsaKeyBounds, ModulusAboveFourThousandNinetySixBitsIsRefused) {
  const auto& k = rsa_test::openssl_key(4104);
  expect_all_refused(k.priv_der, k.pub_der, "4104 bits");
  // Through the module: the failure is the interface's code.
  CryptoCTX* ctx = nullptr;
  ASSERT_EQ(zr_crypt_int(&ctx), 0);
  ASSERT_EQ(ZRCrypt_Sign_Init(ctx, ZR_ALG_RSA, 203, k.priv_der.data(), len32(k.priv_der), k.pub_der.data(),
                              len32(k.pub_der)), 0);
  std::vector<unsigned char> sig(2048, 0);
  int32_t n = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_Sign(ctx, kData, 7, sig.data(), &n), ZR_ERR_SIGN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zr_rsa_sign fail(-1024)\n");
  ZRCrypt_Final(&ctx);
  // The paddings themselves refuse such a key record as well.
  zr_rsa_context rec;
  zr_rsa_init(&rec, ZR_RSA_PKCS_V15, 104);
  ASSERT_EQ(zr_rsa_get_prikey(&rec, k.priv_der.data(), len32(k.priv_der)), 0);
  ASSERT_EQ(rec.len, 513);
  unsigned char digest[32] = {1};
  std::vector<unsigned char> in(2048, 0), block(2048, 0);
  for (int32_t padding : {ZR_RSA_PKCS_V15, ZR_RSA_PKCS_V21}) {
    rec.padding = padding;
    EXPECT_EQ(zr_rsa_pkcs1_sign(&rec, ZR_RSA_PRIVATE, ZR_RSA_SHA256, 32, digest, block.data()),
              ZR_RSA_ERR_BAD_INPUT) << padding;
    EXPECT_EQ(zr_rsa_pkcs1_encrypt(&rec, ZR_RSA_PUBLIC, 7, kData, block.data()), ZR_RSA_ERR_BAD_INPUT)
        << padding;
    int32_t olen = 0;
    EXPECT_EQ(zr_rsa_pkcs1_decrypt(&rec, ZR_RSA_PRIVATE, &olen, in.data(), block.data(), 2048),
              ZR_RSA_ERR_BAD_INPUT) << padding;
  }
  zr_rsa_free(&rec);
}

TEST(RsaKeyBounds, ModulusWithExtraLeadingZerosIsRefused) {
  const auto& k = rsa_test::openssl_key(1024);
  for (size_t pad : {1u, 2u, 200u}) {
    Bytes priv = rewritten(k.priv_der, pad);
    Bytes pub = public_of(k.priv_der, pad);
    expect_all_refused(priv, pub, "padding " + std::to_string(pad));
  }
  // Control: without extra bytes the rewritten key is openssl's own.
  EXPECT_EQ(morv_test::to_hex(rewritten(k.priv_der, 0)), morv_test::to_hex(k.priv_der));
}

}  // namespace
