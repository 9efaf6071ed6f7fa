// Random bytes, hashes, HMAC and the CBC MAC against openssl.
#include "csp_test_util.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using csp_test::Bytes;
using csp_test::Facade;
using csp_test::Owned;
using csp_test::view;
using morv_test::to_hex;

using Digest = Facade;

// openssl's hex digest of a file ("... = <hex>\n" with -r: "<hex> *file").
std::string openssl_hex(const std::vector<std::string>& args) {
  std::string out = morv_test::openssl(args);
  auto space = out.find(' ');
  return out.substr(0, space);
}

struct Algorithm {
  int hash;
  const char* name;
};
const Algorithm kAlgorithms[] = {{100, "md5"},    {102, "sha1"},   {103, "sha224"},
                                 {104, "sha256"}, {105, "sha384"}, {106, "sha512"}};

TEST_F(Digest, HashesAgreeWithOpensslOneShotAndStreamed) {
  morv_test::TempDir dir;
  for (const auto& a : kAlgorithms) {
    for (size_t size : {0u, 3u, 64u, 1000u}) {
      Bytes data = csp_test::pseudo_random(size, static_cast<unsigned>(a.hash + size));
      std::string path = dir.file("data");
      morv_test::write_file(path, data.data(), data.size());
      std::string expected = openssl_hex({"dgst", std::string("-") + a.name, "-r", path});
      Bytes storage = data;
      storage.push_back(0);  // a value exists even for an empty message
      _UString d{static_cast<int32_t>(size), storage.data()};
      Owned out;
      ASSERT_EQ(BVAPI_CSP_GenHash(a.hash, &d, &out), 0u) << a.name;
      EXPECT_EQ(out.hex(), expected) << a.name << " " << size;
      EXPECT_EQ(out.u.length, BVAPI_CSP_GetBlockSize(a.hash));
      ASSERT_EQ(BVAPI_CSP_HashInit(a.hash), 0u);
      size_t half = size / 2;
      _UString first{static_cast<int32_t>(half), storage.data()};
      _UString second{static_cast<int32_t>(size - half), storage.data() + half};
      ASSERT_EQ(BVAPI_CSP_HashUpdate(&first), 0u);
      ASSERT_EQ(BVAPI_CSP_HashUpdate(&second), 0u);
      Owned streamed;
      ASSERT_EQ(BVAPI_CSP_HashFinal(&streamed), 0u);
      EXPECT_EQ(streamed.hex(), expected);
    }
  }
}

// HAS-160 has no openssl oracle: the standard's test vector for "abc".
TEST_F(Digest, Has160KnownAnswer) {
  std::string abc = "abc";
  _UString d = view(abc);
  Owned out;
  ASSERT_EQ(BVAPI_CSP_GenHash(101, &d, &out), 0u);
  EXPECT_EQ(out.hex(), "975e810488cf2a3d49838478124afce4b1c78804");
}

TEST_F(Digest, HashArgumentsAndDiagnostics) {
  Bytes data = {1, 2, 3};
  _UString d = view(data);
  _UString negative{-1, data.data()};
  _UString no_value{3, nullptr};
  Owned out;
  EXPECT_EQ(BVAPI_CSP_GenHash(104, nullptr, &out), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_GenHash(104, &d, nullptr), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_GenHash(104, &negative, &out), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_GenHash(104, &no_value, &out), BVAPI_CSP_ERR_ARGUMENT);
  testing::internal::CaptureStderr();
  EXPECT_EQ(BVAPI_CSP_GenHash(99, &d, &out), BVAPI_CSP_ERR_HASH_INIT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZRCrypt_Hash_Init fail(1004)\n");
  EXPECT_EQ(out.u.value, nullptr);
  EXPECT_EQ(BVAPI_CSP_HashUpdate(&negative), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_HashFinal(nullptr), BVAPI_CSP_ERR_ARGUMENT);
  // A failed step leaves no hash running: the next one is right.
  ASSERT_EQ(BVAPI_CSP_GenHash(104, &d, &out), 0u);
  EXPECT_EQ(out.hex(), "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81");
}

TEST_F(Digest, HmacAgreesWithOpenssl) {
  morv_test::TempDir dir;
  const Algorithm kMacs[] = {{600, "md5"},    {602, "sha1"},   {603, "sha224"},
                             {604, "sha256"}, {605, "sha384"}, {606, "sha512"}};
  for (const auto& a : kMacs) {
    for (size_t key_size : {1u, 20u, 200u}) {
      Bytes key = csp_test::pseudo_random(key_size, static_cast<unsigned>(key_size));
      Bytes data = csp_test::pseudo_random(333, static_cast<unsigned>(a.hash));
      std::string path = dir.file("data");
      morv_test::write_file(path, data.data(), data.size());
      std::string expected = openssl_hex(
          {"dgst", std::string("-") + a.name, "-r", "-mac", "HMAC", "-macopt", "hexkey:" + to_hex(key), path});
      _UString d = view(data), k = view(key);
      Owned mac;
      ASSERT_EQ(BVAPI_CSP_GenMac(a.hash, &d, &k, &mac), 0u) << a.name;
      EXPECT_EQ(mac.hex(), expected) << a.name << " " << key_size;
      int size = BVAPI_CSP_GetBlockSize(a.hash);
      Owned shortened;
      ASSERT_EQ(BVAPI_CSP_GenMac2(a.hash, size / 2, &d, &k, &shortened), 0u);
      EXPECT_EQ(shortened.hex(), expected.substr(0, static_cast<size_t>(size)));
      EXPECT_EQ(BVAPI_CSP_GenMac2(a.hash, size + 1, &d, &k, &shortened), BVAPI_CSP_ERR_ARGUMENT);
      EXPECT_EQ(BVAPI_CSP_GenMac2(a.hash, 0, &d, &k, &shortened), BVAPI_CSP_ERR_ARGUMENT);
      // Streamed in two pieces.
      ASSERT_EQ(BVAPI_CSP_MacInit(a.hash, &k), 0u);
      _UString first{100, data.data()}, second{233, data.data() + 100};
      ASSERT_EQ(BVAPI_CSP_MacUpdate(&first), 0u);
      ASSERT_EQ(BVAPI_CSP_MacUpdate(&second), 0u);
      Owned streamed;
      ASSERT_EQ(BVAPI_CSP_MacFinal(&streamed), 0u);
      EXPECT_EQ(streamed.hex(), expected);
    }
  }
}

TEST_F(Digest, MacVerificationComparesEveryByte) {
  Bytes key(16, 0x0B), data = csp_test::pseudo_random(50, 3);
  _UString d = view(data), k = view(key);
  Owned mac;
  ASSERT_EQ(BVAPI_CSP_GenMac(604, &d, &k, &mac), 0u);
  EXPECT_EQ(BVAPI_CSP_VerifyMac(604, &d, &k, &mac.u), 0u);
  _UString prefix{16, mac.u.value};
  EXPECT_EQ(BVAPI_CSP_VerifyMac(604, &d, &k, &prefix), 0u);
  for (int i : {0, 15, 31}) {
    mac.u.value[i] ^= 0x80;
    testing::internal::CaptureStderr();
    EXPECT_EQ(BVAPI_CSP_VerifyMac(604, &d, &k, &mac.u), BVAPI_CSP_ERR_MAC_DIFFERS) << i;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MAC is different\n");
    mac.u.value[i] ^= 0x80;
  }
  _UString empty{0, nullptr};
  EXPECT_EQ(BVAPI_CSP_VerifyMac(604, &d, &k, &empty), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_VerifyMac(604, &d, &empty, &mac.u), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_MacInit(604, &empty), BVAPI_CSP_ERR_ARGUMENT);
  testing::internal::CaptureStderr();
  EXPECT_EQ(BVAPI_CSP_GenMac(699, &d, &k, &mac), BVAPI_CSP_ERR_MAC_INIT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZRCrypt_HMAC_Init fail(1004)\n");
  EXPECT_EQ(mac.u.value, nullptr);
}

// RFC 4231 test case 2 as a fixed point besides openssl.
TEST_F(Digest, HmacSha256Rfc4231) {
  std::string key = "Jefe", data = "what do ya want for nothing?";
  _UString d = view(data), k = view(key);
  Owned mac;
  ASSERT_EQ(BVAPI_CSP_GenMac(604, &d, &k, &mac), 0u);
  EXPECT_EQ(mac.hex(), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST_F(Digest, CbcMacIsTheLastBlockOfZeroPaddedCbc) {
  morv_test::TempDir dir;
  Bytes key = csp_test::pseudo_random(16, 77);
  for (size_t size : {0u, 5u, 16u, 17u, 64u}) {
    Bytes data = csp_test::pseudo_random(size, static_cast<unsigned>(size));
    Bytes padded = data;
    padded.resize((size / 16 + 1) * 16, 0);
    std::string path = dir.file("in");
    morv_test::write_file(path, padded.data(), padded.size());
    std::string enc = morv_test::openssl({"enc", "-aes-128-cbc", "-nopad", "-K", to_hex(key), "-iv",
                                          std::string(32, '0'), "-in", path});
    Bytes storage = data;
    storage.push_back(0);
    _UString d{static_cast<int32_t>(size), storage.data()}, k = view(key);
    Owned mac;
    ASSERT_EQ(BVAPI_CSP_GenCbcMac(303, &d, &k, &mac), 0u) << size;
    EXPECT_EQ(mac.hex(), to_hex(Bytes(enc.end() - 16, enc.end()))) << size;
    EXPECT_EQ(BVAPI_CSP_VerifyCbcMac(303, &d, &k, &mac.u), 0u);
    mac.u.value[3] ^= 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(BVAPI_CSP_VerifyCbcMac(303, &d, &k, &mac.u), BVAPI_CSP_ERR_MAC_DIFFERS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MAC is different\n");
  }
  // DES over 8 bytes: two blocks (the data and a zero block).
  Bytes des_key = csp_test::pseudo_random(8, 5), data(8, 0x11);
  _UString d = view(data), k = view(des_key);
  Owned mac, cbc;
  ASSERT_EQ(BVAPI_CSP_GenCbcMac(301, &d, &k, &mac), 0u);
  Bytes two = data;
  two.resize(16, 0);
  Bytes zero(8, 0);
  _UString t = view(two), iv = view(zero);
  ASSERT_EQ(BVAPI_CSP_SymEncrypt(301, 402, 0, &iv, &k, &t, &cbc), 0u);
  ASSERT_EQ(cbc.u.length, 16);
  EXPECT_EQ(mac.hex(), to_hex(Bytes(cbc.u.value + 8, cbc.u.value + 16)));
  Owned none;
  EXPECT_EQ(BVAPI_CSP_GenCbcMac(307, &d, &k, &none), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_GenCbcMac(303, &d, nullptr, &none), BVAPI_CSP_ERR_ARGUMENT);
}

TEST_F(Digest, RandomBytes) {
  Owned a, b;
  EXPECT_EQ(BVAPI_CSP_GenRandom(0, &a), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_GenRandom(16, nullptr), BVAPI_CSP_ERR_ARGUMENT);
  ASSERT_EQ(BVAPI_CSP_GenRandom(32, &a), 0u);
  ASSERT_EQ(BVAPI_CSP_GenRandom(32, &b), 0u);
  EXPECT_EQ(a.u.length, 32);
  EXPECT_NE(a.hex(), b.hex());
}

}  // namespace
