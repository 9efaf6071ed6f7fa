// Signatures, RSA encryption, key pairs and modulus sizes, checked against
// openssl on the fixture keys.
#include <cstdio>

#include "csp_test_util.h"
#include "fixtures.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using csp_test::Bytes;
using csp_test::Facade;
using csp_test::Owned;
using csp_test::view;
using morv_test::read_file;
using morv_test::TempDir;
using morv_test::write_file;

class Sign : public Facade {
 protected:
  void SetUp() override {
    Facade::SetUp();
    const auto& u = morv_test::fixtures::certificate("u01");
    m_key = read_file(u.rsa_private_key);
    m_key_path = u.rsa_private_key;
    m_cert = read_file(u.der);
    m_cert_path = u.der;
    m_pub_path = m_dir.file("pub.pem");
    write_file(m_pub_path, morv_test::openssl({"x509", "-inform", "DER", "-in", m_cert_path, "-noout", "-pubkey"}));
    ASSERT_FALSE(m_key.empty());
  }
  TempDir m_dir;
  Bytes m_key, m_cert;
  std::string m_key_path, m_cert_path, m_pub_path;
};

struct Scheme {
  int number;
  const char* digest;
};
const Scheme kSchemes[] = {{201, "-sha1"}, {203, "-sha256"}, {204, "-sha384"}, {205, "-sha512"}};

TEST_F(Sign, SignaturesVerifyWithOpensslAndOpensslSignaturesVerifyHere) {
  for (const auto& s : kSchemes) {
    for (size_t size : {1u, 100u, 5000u}) {
      Bytes data = csp_test::pseudo_random(size, static_cast<unsigned>(s.number + size));
      std::string data_path = m_dir.file("data");
      write_file(data_path, data.data(), data.size());
      _UString d = view(data), k = view(m_key), c = view(m_cert);
      Owned sig;
      ASSERT_EQ(BVAPI_CSP_ComputeSign(&sig, &d, &k, s.number), 0u) << s.number;
      EXPECT_EQ(sig.u.length, 256);
      std::string sig_path = m_dir.file("sig");
      write_file(sig_path, sig.u.value, static_cast<size_t>(sig.u.length));
      auto verified = morv_test::run_process(
          {"openssl", "dgst", s.digest, "-verify", m_pub_path, "-signature", sig_path, data_path});
      EXPECT_EQ(verified.status, 0) << s.number << " " << verified.out << verified.err;
      // v1.5 signatures are deterministic: openssl's equals ours.
      std::string theirs = morv_test::openssl({"dgst", s.digest, "-sign", m_key_path, "-keyform", "DER", data_path});
      EXPECT_EQ(morv_test::to_hex(Bytes(theirs.begin(), theirs.end())), sig.hex()) << s.number;
      _UString t = view(theirs);
      EXPECT_EQ(BVAPI_CSP_VerifySign(&t, &d, &c, s.number), 0u) << s.number;
      // The hash signed directly gives the same signature.
      Owned hash, by_hash;
      int hash_number = s.number == 201 ? 102 : s.number - 99;
      ASSERT_EQ(BVAPI_CSP_GenHash(hash_number, &d, &hash), 0u);
      ASSERT_EQ(BVAPI_CSP_ComputeSignByHash(&by_hash, &hash.u, &k, s.number), 0u);
      EXPECT_EQ(by_hash.hex(), sig.hex());
      // A changed message or signature does not verify.
      data[0] ^= 1;
      EXPECT_EQ(BVAPI_CSP_VerifySign(&sig.u, &d, &c, s.number), BVAPI_CSP_ERR_VERIFY);
      data[0] ^= 1;
      sig.u.value[10] ^= 0x40;
      EXPECT_EQ(BVAPI_CSP_VerifySign(&sig.u, &d, &c, s.number), BVAPI_CSP_ERR_VERIFY);
    }
  }
}

TEST_F(Sign, ArgumentsAndFailureCodes) {
  Bytes data = {1, 2, 3};
  Bytes empty_bytes;
  _UString d = view(data), k = view(m_key), c = view(m_cert);
  _UString nothing{0, nullptr};
  _UString zero_length{0, data.data()};
  Owned sig;
  EXPECT_EQ(BVAPI_CSP_ComputeSign(nullptr, &d, &k, 203), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_ComputeSign(&sig, nullptr, &k, 203), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_ComputeSign(&sig, &d, &nothing, 203), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_ComputeSign(&sig, &d, &zero_length, 203), BVAPI_CSP_ERR_ARGUMENT);
  // An empty message passes the argument check and the module refuses it.
  EXPECT_EQ(BVAPI_CSP_ComputeSign(&sig, &zero_length, &k, 203), BVAPI_CSP_ERR_SIGN);
  Bytes garbage(64, 0x30);
  _UString g = view(garbage);
  EXPECT_NE(BVAPI_CSP_ComputeSign(&sig, &d, &g, 203), 0u);
  Bytes oversized(5000, 0x30);
  _UString o = view(oversized);
  testing::internal::CaptureStderr();
  EXPECT_EQ(BVAPI_CSP_ComputeSign(&sig, &d, &o, 203), BVAPI_CSP_ERR_SIGN_INIT);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("BVAPI_CSP_ComputeSign=>ZRCrypt_Sign_Init fail("),
            std::string::npos);
  EXPECT_EQ(sig.u.value, nullptr);
  ASSERT_EQ(BVAPI_CSP_ComputeSign(&sig, &d, &k, 203), 0u);
  EXPECT_EQ(BVAPI_CSP_VerifySign(&sig.u, &d, &zero_length, 203), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_VerifySign(&nothing, &d, &c, 203), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_VerifySign(&sig.u, &zero_length, &c, 203), BVAPI_CSP_ERR_ARGUMENT);
  // The exact diagnostic line of a failed verification.
  testing::internal::CaptureStderr();
  EXPECT_EQ(BVAPI_CSP_VerifySign(&sig.u, &d, &c, 205), BVAPI_CSP_ERR_VERIFY);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("BVAPI_CSP_VerifySign=>ZRCrypt_VerifySign fail(1022)\n"), std::string::npos) << err;
  // A key larger than the module stores is not accepted.
  Bytes huge(5000, 0x30);
  _UString h = view(huge);
  testing::internal::CaptureStderr();
  EXPECT_EQ(BVAPI_CSP_VerifySign(&sig.u, &d, &h, 203), BVAPI_CSP_ERR_SIGN_INIT);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("BVAPI_CSP_VerifySign=>ZRCrypt_Sign_Init fail("), std::string::npos) << err;
}

TEST_F(Sign, RsaEncryptionInteroperatesWithOpenssl) {
  _UString k = view(m_key), c = view(m_cert);
  for (int scheme : {500, 501}) {
    std::vector<std::string> padding = scheme == 501
                                           ? std::vector<std::string>{"-pkeyopt", "rsa_padding_mode:oaep"}
                                           : std::vector<std::string>{"-pkeyopt", "rsa_padding_mode:pkcs1"};
    Bytes plain = csp_test::pseudo_random(scheme == 500 ? 245 : 214, static_cast<unsigned>(scheme));
    _UString p = view(plain);
    Owned encrypted;
    ASSERT_EQ(BVAPI_CSP_RSAEncryptWithCert(&p, &c, scheme, &encrypted), 0u) << scheme;
    EXPECT_EQ(encrypted.u.length, 256);
    std::string enc_path = m_dir.file("enc");
    write_file(enc_path, encrypted.u.value, static_cast<size_t>(encrypted.u.length));
    std::vector<std::string> args = {"pkeyutl", "-decrypt", "-inkey", m_key_path, "-keyform", "DER", "-in", enc_path};
    args.insert(args.end(), padding.begin(), padding.end());
    std::string recovered = morv_test::openssl(args);
    EXPECT_EQ(morv_test::to_hex(Bytes(recovered.begin(), recovered.end())), morv_test::to_hex(plain)) << scheme;

    std::string plain_path = m_dir.file("plain");
    write_file(plain_path, plain.data(), plain.size());
    args = {"pkeyutl", "-encrypt", "-pubin", "-inkey", m_pub_path, "-in", plain_path};
    args.insert(args.end(), padding.begin(), padding.end());
    std::string theirs = morv_test::openssl(args);
    _UString t = view(theirs);
    Owned decrypted;
    ASSERT_EQ(BVAPI_CSP_RSADecryptWithPri(&t, &k, scheme, &decrypted), 0u) << scheme;
    EXPECT_EQ(decrypted.hex(), morv_test::to_hex(plain));
    // A damaged cipher text fails and leaves the output empty.
    theirs[5] ^= 1;
    t = view(theirs);
    Owned bad;
    EXPECT_EQ(BVAPI_CSP_RSADecryptWithPri(&t, &k, scheme, &bad), BVAPI_CSP_ERR_RSA);
    EXPECT_EQ(bad.u.value, nullptr);
  }
  // Private-key encryption with signature padding is recovered by openssl.
  Bytes plain = csp_test::pseudo_random(40, 9);
  _UString p = view(plain);
  Owned raw;
  ASSERT_EQ(BVAPI_CSP_RSAEncryptWithPri(&p, &k, 500, &raw), 0u);
  std::string raw_path = m_dir.file("raw");
  write_file(raw_path, raw.u.value, static_cast<size_t>(raw.u.length));
  std::string recovered =
      morv_test::openssl({"pkeyutl", "-verifyrecover", "-pubin", "-inkey", m_pub_path, "-in", raw_path});
  EXPECT_EQ(morv_test::to_hex(Bytes(recovered.begin(), recovered.end())), morv_test::to_hex(plain));
  Owned back;
  ASSERT_EQ(BVAPI_CSP_RSADecryptWithCert(&raw.u, &c, 500, &back), 0u);
  EXPECT_EQ(back.hex(), morv_test::to_hex(plain));

  Owned out;
  EXPECT_EQ(BVAPI_CSP_RSAEncryptWithCert(&p, &c, 502, &out), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_RSAEncryptWithCert(nullptr, &c, 500, &out), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_RSAEncryptWithCert(&p, &c, 500, nullptr), BVAPI_CSP_ERR_ARGUMENT);
  Bytes garbage(32, 0x41);
  _UString g = view(garbage);
  EXPECT_NE(BVAPI_CSP_RSAEncryptWithCert(&p, &g, 500, &out), 0u);
  EXPECT_EQ(out.u.value, nullptr);
  Bytes too_long(300, 1);
  _UString tl = view(too_long);
  EXPECT_EQ(BVAPI_CSP_RSAEncryptWithCert(&tl, &c, 500, &out), BVAPI_CSP_ERR_RSA);
  EXPECT_EQ(out.u.value, nullptr);
}

TEST_F(Sign, ModulusSizesAreDecoded) {
  const auto& u = morv_test::fixtures::certificate("u01");
  Bytes pkcs8 = read_file(u.private_key_info);
  std::string spki =
      morv_test::openssl({"pkey", "-pubin", "-in", m_pub_path, "-outform", "DER"});
  std::string rsa_pub =
      morv_test::openssl({"rsa", "-pubin", "-in", m_pub_path, "-RSAPublicKey_out", "-outform", "DER"});
  _UString k = view(m_key), i = view(pkcs8), c = view(m_cert), s = view(spki), r = view(rsa_pub);
  EXPECT_EQ(BVAPI_CSP_GetPriKeyModBits(&k), 2048);
  EXPECT_EQ(BVAPI_CSP_GetPriKeyModBits(&i), 2048);
  EXPECT_EQ(BVAPI_CSP_GetPubKeyModBits(&c), 2048);
  EXPECT_EQ(BVAPI_CSP_GetPubKeyModBits(&s), 2048);
  EXPECT_EQ(BVAPI_CSP_GetPubKeyModBits(&r), 2048);
  // A size whose length octets alone would not tell it apart.
  std::string key1536 = morv_test::openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1536",
                                            "-outform", "DER"});
  _UString k15 = view(key1536);
  EXPECT_EQ(BVAPI_CSP_GetPriKeyModBits(&k15), 1536);
  // Refused: short, truncated, not a key.
  Bytes truncated(m_key.begin(), m_key.begin() + 12);
  _UString t = view(truncated);
  EXPECT_EQ(BVAPI_CSP_GetPriKeyModBits(&t), -1);
  Bytes nine(m_key.begin(), m_key.begin() + 9);
  _UString n = view(nine);
  EXPECT_EQ(BVAPI_CSP_GetPriKeyModBits(&n), -1);
  EXPECT_EQ(BVAPI_CSP_GetPriKeyModBits(nullptr), -1);
  Bytes cert_truncated(m_cert.begin(), m_cert.begin() + 200);
  _UString ct = view(cert_truncated);
  EXPECT_EQ(BVAPI_CSP_GetPubKeyModBits(&ct), -1);
  EXPECT_EQ(BVAPI_CSP_GetPubKeyModBits(&k), -1);  // a private key is not a public one
}

TEST_F(Sign, GeneratedKeyPairsSignAndVerify) {
  Owned priv, pub;
  EXPECT_EQ(BVAPI_CSP_GenKeyPair(0, &priv, &pub), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_GenKeyPair(1024, nullptr, &pub), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_GenKeyPair(1000, &priv, &pub), BVAPI_CSP_ERR_KEYPAIR);
  EXPECT_EQ(priv.u.value, nullptr);
  ASSERT_EQ(BVAPI_CSP_GenKeyPair(1024, &priv, &pub), 0u);
  EXPECT_EQ(BVAPI_CSP_GetPriKeyModBits(&priv.u), 1024);
  EXPECT_EQ(BVAPI_CSP_GetPubKeyModBits(&pub.u), 1024);
  Bytes data = csp_test::pseudo_random(77, 1);
  _UString d = view(data);
  Owned sig;
  ASSERT_EQ(BVAPI_CSP_ComputeSign(&sig, &d, &priv.u, 203), 0u);
  EXPECT_EQ(BVAPI_CSP_VerifySign(&sig.u, &d, &pub.u, 203), 0u);
  // openssl reads the generated key.
  std::string path = m_dir.file("gen.der");
  write_file(path, priv.u.value, static_cast<size_t>(priv.u.length));
  auto check = morv_test::run_process({"openssl", "rsa", "-inform", "DER", "-in", path, "-check", "-noout"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

}  // namespace
