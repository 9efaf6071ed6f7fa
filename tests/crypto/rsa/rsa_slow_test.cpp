// Key-pair generation at the large sizes (slow: seconds per key, more under
// the sanitizers).
#include <gtest/gtest.h>

#include <vector>

#include "rsa_test_util.h"
#include "zrcrypt/module.h"
#include "zrcrypt/rsa.h"

namespace {

TEST(RsaKeyGenerationSlow, LargeSizesThroughTheModule) {
  CryptoCTX* ctx = nullptr;
  ASSERT_EQ(zr_crypt_int(&ctx), 0);
  for (int bits : {3072, 4092}) {
    std::vector<unsigned char> priv(4096), pub(4096);
    int32_t privlen = 0, publen = 0;
    ASSERT_EQ(ZRCrypt_RSA_GenKeyPair(ctx, bits, priv.data(), &privlen, pub.data(), &publen), 0) << bits;
    EXPECT_EQ(ZRCrypt_CurrentState(ctx), ZR_STATE_READY);
    zr_rsa_context k;
    zr_rsa_init(&k, 0, 0);
    ASSERT_EQ(zr_rsa_get_prikey(&k, priv.data(), privlen), 0);
    EXPECT_EQ(zrbn_msb(&k.N), bits);
    zr_rsa_free(&k);
    priv.resize(static_cast<size_t>(privlen));
    std::string path = rsa_test::write_temp("big" + std::to_string(bits) + ".der", priv);
    std::string out = morv_test::openssl({"rsa", "-inform", "DER", "-in", path, "-check", "-noout"});
    EXPECT_NE(out.find("RSA key ok"), std::string::npos) << out;
    // A signature with the new key verifies with openssl.
    const unsigned char data[] = "large key";
    unsigned char sig[512];
    int32_t siglen = 0;
    ASSERT_EQ(zr_rsa_sign(205, priv.data(), privlen, data, 9, sig, &siglen), 0);
    std::string pem = rsa_test::shared_dir().file("big.pub.pem");
    morv_test::openssl({"rsa", "-inform", "DER", "-in", path, "-pubout", "-out", pem});
    std::string sig_path = rsa_test::write_temp("big.sig", morv_test::Bytes(sig, sig + siglen));
    std::string data_path = rsa_test::write_temp("big.data", morv_test::Bytes(data, data + 9));
    out = morv_test::openssl({"dgst", "-sha512", "-verify", pem, "-signature", sig_path, data_path});
    EXPECT_NE(out.find("Verified OK"), std::string::npos) << out;
  }
  ZRCrypt_Final(&ctx);
}

}  // namespace
