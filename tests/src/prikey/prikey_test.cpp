// Key files of every fixture form decrypt to the manifest's key and random;
// keys encrypted here decrypt with openssl (PBES2) and equal the fixture
// generator's files (PBKDF1 forms, whose salt the password and key fix).
#include <cstring>

#include "fixtures.h"
#include "prikey_util.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using namespace prikey_test;
using morv_test::read_file;
using morv_test::to_hex;
namespace fx = morv_test::fixtures;

std::vector<std::string> key_owners() {
  std::vector<std::string> ids = fx::user_ids();
  ids.push_back("u01/km");
  ids.push_back("u10/km");
  return ids;
}

TEST_F(PriKey, EveryFixtureKeyDecryptsToItsKeyAndRandom) {
  for (const auto& id : key_owners()) {
    const auto& c = fx::certificate(id);
    Bytes rsa = read_file(c.rsa_private_key);
    for (const auto& form : fx::key_forms()) {
      Bytes file = read_file(c.key_file(form));
      _UString enc = view(file);
      Owned key, random;
      ASSERT_EQ(BVAPI_CSP_DecryptPrivateKey(&key, &random, c.password.c_str(), &enc), 0u) << id << " " << form;
      EXPECT_EQ(key.hex(), to_hex(rsa)) << id << " " << form;
      EXPECT_EQ(random.hex(), to_hex(c.random)) << id << " " << form;
      // Without a random output only the key comes back.
      Owned key_only;
      ASSERT_EQ(BVAPI_CSP_DecryptPrivateKey(&key_only, nullptr, c.password.c_str(), &enc), 0u);
      EXPECT_EQ(key_only.hex(), to_hex(rsa));
    }
  }
}

TEST_F(PriKey, WrongPasswordIs26011AndLeavesNothing) {
  const auto& c = fx::certificate("u03");
  for (const auto& form : fx::key_forms()) {
    Bytes file = read_file(c.key_file(form));
    _UString enc = view(file);
    Owned key, random;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    uint32_t rc = BVAPI_CSP_DecryptPrivateKey(&key, &random, "not the password", &enc);
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, PRIKEY_ERR_DECRYPT) << form;
    EXPECT_NE(err.find("ASN_PriKey_DecryptedPrivateKey fail(26011)\n"), std::string::npos) << err;
    EXPECT_EQ(key.u.value, nullptr);
    EXPECT_EQ(random.u.value, nullptr);
  }
  Bytes other = read_file(fx::bad_key_file("other-password"));
  _UString enc = view(other);
  Owned key;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  uint32_t rc = BVAPI_CSP_DecryptPrivateKey(&key, nullptr, fx::certificate("u01").password.c_str(), &enc);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, PRIKEY_ERR_DECRYPT);
  Owned right;
  EXPECT_EQ(BVAPI_CSP_DecryptPrivateKey(&right, nullptr, "another password", &enc), 0u);
}

TEST_F(PriKey, OpensslEncryptedKeysDecrypt) {
  const auto& c = fx::certificate("u01");
  Bytes rsa = read_file(c.rsa_private_key);
  for (const char* form : {"pbes2-seed", "pbes2-3des"}) {
    Bytes file = read_file(fx::openssl_key_file(form));
    _UString enc = view(file);
    Owned key, random;
    ASSERT_EQ(BVAPI_CSP_DecryptPrivateKey(&key, &random, c.password.c_str(), &enc), 0u) << form;
    EXPECT_EQ(key.hex(), to_hex(rsa));
    EXPECT_EQ(random.u.length, 0);  // openssl's keys carry no attributes
  }
}

TEST_F(PriKey, ReEncryptionMatchesTheFixturesAndOpenssl) {
  const auto& c = fx::certificate("u01");
  ASSERT_FALSE(c.random.empty());
  Bytes rsa = read_file(c.rsa_private_key);
  _UString k = view(rsa), r = view(c.random);
  morv_test::TempDir dir;
  struct Case {
    int algorithm;
    const char* fixture_form;  // equal bytes expected, or null
  } cases[] = {{1, "seed-pbkdf1"}, {2, "seed-pbkdf1-fixediv"}, {3, nullptr}, {4, nullptr}};
  for (const auto& e : cases) {
    Owned out;
    ASSERT_EQ(BVAPI_CSP_EncryptPrivateKey(&out, e.algorithm, &k, c.password.c_str(), &r), 0u) << e.algorithm;
    if (e.fixture_form != nullptr) {
      EXPECT_EQ(out.hex(), to_hex(read_file(c.key_file(e.fixture_form)))) << e.algorithm;
    } else {
      std::string path = dir.file("key.der");
      morv_test::write_file(path, out.u.value, static_cast<size_t>(out.u.length));
      auto run = morv_test::run_process({"openssl", "pkcs8", "-provider", "legacy", "-provider", "default", "-inform",
                                         "DER", "-in", path, "-passin", "pass:" + c.password, "-outform", "DER"});
      ASSERT_EQ(run.status, 0) << run.err;
      // openssl writes the key it recovers in the PKCS #1 form.
      EXPECT_TRUE(Bytes(run.out.begin(), run.out.end()) == rsa) << e.algorithm;
    }
    Owned key, random;
    ASSERT_EQ(BVAPI_CSP_DecryptPrivateKey(&key, &random, c.password.c_str(), &out.u), 0u);
    EXPECT_EQ(key.hex(), to_hex(rsa));
    EXPECT_EQ(random.hex(), to_hex(c.random));
  }
  // The random salt of the PBES2 forms makes every file different.
  Owned a, b;
  ASSERT_EQ(BVAPI_CSP_EncryptPrivateKey(&a, 3, &k, c.password.c_str(), &r), 0u);
  ASSERT_EQ(BVAPI_CSP_EncryptPrivateKey(&b, 3, &k, c.password.c_str(), &r), 0u);
  EXPECT_NE(a.hex(), b.hex());
  // Algorithm 5 and unknown numbers are refused.
  for (int algorithm : {5, 0, 6}) {
    Owned out;
    EXPECT_EQ(BVAPI_CSP_EncryptPrivateKey(&out, algorithm, &k, c.password.c_str(), &r), PRIKEY_ERR_ALGORITHM)
        << algorithm;
    EXPECT_EQ(out.u.value, nullptr);
  }
  Owned out;
  EXPECT_EQ(BVAPI_CSP_EncryptPrivateKey(&out, 1, &k, nullptr, &r), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_EncryptPrivateKey(&out, 1, &k, c.password.c_str(), nullptr), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_EncryptPrivateKey(&out, 1, &k, "", &r), PRIKEY_ERR_ARGUMENT);
}

TEST_F(PriKey, PrivateKeyInfoWithAndWithoutRandom) {
  const auto& c = fx::certificate("u01");
  Bytes rsa = read_file(c.rsa_private_key);
  _UString k = view(rsa);
  AsnContext* ctx = nullptr;
  ASSERT_EQ(ASN_Init(&ctx), 0u);
  // The fixture's PrivateKeyInfo is what the toolkit writes.
  _UString r = view(c.random);
  Owned info;
  ASSERT_EQ(ASN_PriKey_SetPriKeyInfoWithRSAKey(ctx, &k, &r, &info), 0u);
  EXPECT_EQ(info.hex(), to_hex(read_file(c.private_key_info)));
  Bytes random20 = morv_test::from_hex("000102030405060708090a0b0c0d0e0f10111213");
  _UString r20 = view(random20);
  Owned with20;
  ASSERT_EQ(ASN_PriKey_SetPriKeyInfoWithRSAKey(ctx, &k, &r20, &with20), 0u);
  EXPECT_NE(with20.hex().find("0315" "00" + to_hex(random20)), std::string::npos);
  Bytes random51(51, 0xAA);
  _UString r51 = view(random51);
  Owned with51, none;
  ASSERT_EQ(ASN_PriKey_SetPriKeyInfoWithRSAKey(ctx, &k, &r51, &with51), 0u);
  ASSERT_EQ(ASN_PriKey_SetPriKeyInfoWithRSAKey(ctx, &k, nullptr, &none), 0u);
  EXPECT_EQ(with51.hex(), none.hex());
  // Reading: a random output without a block is left alone.
  Owned key;
  _UString untouched{5, nullptr};
  ASSERT_EQ(ASN_PriKey_GetRSAKeyFromPriKeyInfo(ctx, &with20.u, &key, &untouched), 0u);
  EXPECT_EQ(untouched.length, 5);
  EXPECT_EQ(key.hex(), to_hex(rsa));
  Owned random;
  ASSERT_EQ(BVAPI_BIN_Resize(&random, 64), 0u);
  Owned key2;
  ASSERT_EQ(ASN_PriKey_GetRSAKeyFromPriKeyInfo(ctx, &with20.u, &key2, &random), 0u);
  EXPECT_EQ(random.hex(), to_hex(random20));
  Owned random_none, key3;
  ASSERT_EQ(BVAPI_BIN_Resize(&random_none, 64), 0u);
  ASSERT_EQ(ASN_PriKey_GetRSAKeyFromPriKeyInfo(ctx, &none.u, &key3, &random_none), 0u);
  EXPECT_EQ(random_none.u.length, 0);
  // Argument failures write their lines.
  EXPECT_EQ(ASN_PriKey_SetPriKeyInfoWithRSAKey(ctx, nullptr, nullptr, &info), PRIKEY_ERR_ARGUMENT);
  EXPECT_EQ(ASN_PriKey_GetRSAKeyFromPriKeyInfo(ctx, &with20.u, nullptr, nullptr), PRIKEY_ERR_ARGUMENT);
  EXPECT_EQ(std::string(ctx),
            "[ERROR]::BV2Api_PriKey(src/BV2Asn_PriKey:590)::ASN_PriKey_SetPriKeyInfoWithRSAKey()::pDecodedPriKey::"
            "Invalid input data.::0x00006591\n"
            "[ERROR]::BV2Api_PriKey(src/BV2Asn_PriKey:688)::ASN_PriKey_GetRSAKeyFromPriKeyInfo()::pDecodedPriKey::"
            "Invalid input data.::0x00006591\n");
  EXPECT_EQ(e_errno, static_cast<int32_t>(PRIKEY_ERR_ARGUMENT));
  // A PrivateKeyInfo of 1501 octets or more is not encrypted.
  Bytes big_key(1480, 0x42);
  _UString bk = view(big_key);
  Owned big_info, enc;
  ASSERT_EQ(ASN_PriKey_SetPriKeyInfoWithRSAKey(ctx, &bk, nullptr, &big_info), 0u);
  ASSERT_GE(big_info.u.length, 1501);
  EXPECT_EQ(ASN_PriKey_EncryptPrivateKey(ctx, "pw", 3, &big_info.u, &enc), PRIKEY_ERR_ENCRYPT);
  ASN_Release(&ctx);
}

TEST_F(PriKey, UnsupportedAndDamagedFiles) {
  const auto& c = fx::certificate("u01");
  AsnContext* ctx = nullptr;
  ASSERT_EQ(ASN_Init(&ctx), 0u);
  Bytes des = read_file(fx::bad_key_file("unsupported-algorithm"));
  _UString d = view(des);
  Owned out;
  ASSERT_EQ(BVAPI_BIN_Resize(&out, 16), 0u);
  EXPECT_EQ(ASN_PriKey_DecryptPrivateKey(ctx, c.password.c_str(), &d, &out), PRIKEY_ERR_ALGORITHM);
  EXPECT_NE(std::string(ctx).find("::EncAlgorithm::no match PBEAlgorithm::0x00006593\n"), std::string::npos) << ctx;
  Bytes truncated = read_file(fx::bad_key_file("truncated"));
  _UString t = view(truncated);
  Owned key;
  EXPECT_EQ(BVAPI_CSP_DecryptPrivateKey(&key, nullptr, c.password.c_str(), &t), PRIKEY_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_DecryptPrivateKey(nullptr, nullptr, c.password.c_str(), &t), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_DecryptPrivateKey(&key, nullptr, nullptr, &t), BVAPI_CSP_ERR_ARGUMENT);
  _UString empty{0, nullptr};
  EXPECT_EQ(BVAPI_CSP_DecryptPrivateKey(&key, nullptr, "pw", &empty), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_DecryptPrivateKey(&key, nullptr, "", &t), PRIKEY_ERR_ARGUMENT);
  ASN_Release(&ctx);
}

}  // namespace
