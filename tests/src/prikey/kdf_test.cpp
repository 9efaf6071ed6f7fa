// Key derivation: RFC 6070 vectors for PBKDF2-HMAC-SHA1, PBKDF1-SHA-1 and the
// derived salt against Python's hashlib.
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "prikey_util.h"
#include "process.h"

namespace {

using namespace prikey_test;
using morv_test::to_hex;

std::string derive2(const std::string& password, const std::string& salt, int iterations, int key_length,
                    int iv_length) {
  unsigned char* key = nullptr;
  unsigned char* iv = nullptr;
  uint32_t rc = PBKDF2_HMAC_SHA1(password.c_str(), reinterpret_cast<const unsigned char*>(salt.data()),
                                 static_cast<int>(salt.size()), iterations, &key, &iv, key_length, iv_length);
  if (rc != 0) return "error " + std::to_string(rc);
  std::string out = to_hex(key, static_cast<size_t>(key_length)) + to_hex(iv, static_cast<size_t>(iv_length));
  std::free(key);
  std::free(iv);
  return out;
}

TEST_F(PriKey, Pbkdf2Rfc6070) {
  struct Case {
    const char* password;
    const char* salt;
    int iterations, key_length, iv_length;
    const char* expected;
  } cases[] = {
      {"password", "salt", 1, 20, 0, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, 16, 4, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, 20, 0, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 16, 9,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(derive2(c.password, c.salt, c.iterations, c.key_length, c.iv_length), c.expected) << c.iterations;
  EXPECT_EQ(derive2("password", "salt", 1, 600, 61), "error 26004");
  EXPECT_EQ(derive2("password", "salt", 0, 16, 16), "error 26004");
}

// Random passwords, salts, iteration counts and lengths against hashlib's
// PBKDF2 (OpenSSL's underneath); key and IV are consecutive output octets.
TEST_F(PriKey, Pbkdf2AgreesWithHashlib) {
  std::mt19937 rng(6070);
  std::string lines;
  std::vector<std::string> ours;
  for (int i = 0; i < 24; ++i) {
    std::string password(1 + rng() % (i < 12 ? 20 : 150), 'x');
    for (auto& ch : password) ch = static_cast<char>(1 + rng() % 255);
    Bytes salt(rng() % 17);
    for (auto& b : salt) b = static_cast<unsigned char>(rng());
    int iterations = 1 + static_cast<int>(rng() % 3000);
    int key_length = 1 + static_cast<int>(rng() % 40);
    int iv_length = static_cast<int>(rng() % (i % 3 == 0 ? 620 : 20));
    unsigned char* key = nullptr;
    unsigned char* iv = nullptr;
    ASSERT_EQ(PBKDF2_HMAC_SHA1(password.c_str(), salt.data(), static_cast<int>(salt.size()), iterations, &key, &iv,
                               key_length, iv_length),
              0u);
    ours.push_back(to_hex(key, static_cast<size_t>(key_length)) + to_hex(iv, static_cast<size_t>(iv_length)));
    std::free(key);
    std::free(iv);
    lines += to_hex(Bytes(password.begin(), password.end())) + " " + to_hex(salt) + " " +
             std::to_string(iterations) + " " + std::to_string(key_length + iv_length) + "\n";
  }
  std::string theirs = morv_test::python3(
      "import hashlib, sys\n"
      "for line in sys.stdin:\n"
      "    p, s, c, n = line.rstrip('\\n').split(' ')\n"
      "    print(hashlib.pbkdf2_hmac('sha1', bytes.fromhex(p), bytes.fromhex(s), int(c), int(n)).hex())\n",
      {}, lines);
  std::istringstream in(theirs);
  for (const auto& mine : ours) {
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(mine, line);
  }
}

TEST_F(PriKey, Pbkdf1AgreesWithHashlib) {
  struct Case {
    std::string password;
    int iterations;
  } cases[] = {{"npki-u01-Pw!", 1024}, {"a", 1}, {"x", 0}, {std::string(600, 'p'), 3}, {"pass word", 2}};
  const std::string script =
      "import hashlib, sys\n"
      "p, s, c = sys.argv[1].encode(), bytes.fromhex(sys.argv[2]), int(sys.argv[3])\n"
      "t = hashlib.sha1(p + s).digest()\n"
      "for _ in range(max(c, 1) - 1): t = hashlib.sha1(t).digest()\n"
      "print((t[:16] + hashlib.sha1(t[16:]).digest()[:16]).hex())\n";
  unsigned char salt[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  for (const auto& c : cases) {
    std::string expected =
        morv_test::python3(script, {c.password, to_hex(salt, 8), std::to_string(c.iterations)});
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    unsigned char* key = nullptr;
    unsigned char* iv = nullptr;
    ASSERT_EQ(PBKDF1(c.password.c_str(), salt, c.iterations, 1, &key, &iv, 16, 16), 0u);
    EXPECT_EQ(to_hex(key, 16) + to_hex(iv, 16), expected) << c.password.size() << " " << c.iterations;
    std::free(key);
    std::free(iv);
  }
  unsigned char* key = nullptr;
  unsigned char* iv = nullptr;
  e_errno = 0;
  EXPECT_EQ(PBKDF1("pw", salt, 1, 1, &key, &iv, 17, 16), PRIKEY_ERR_DERIVE);
  EXPECT_EQ(e_errno, static_cast<int32_t>(PRIKEY_ERR_DERIVE));
  EXPECT_EQ(PBKDF1("pw", salt, 1, 2, &key, &iv, 16, 16), PRIKEY_ERR_ALGORITHM);
  EXPECT_EQ(key, nullptr);
}

TEST_F(PriKey, DerivedSaltIsSha1OfPasswordAndData) {
  PbeParams p{};
  p.saltMode = 3;
  p.cipher = 1;
  p.kdf = 1;
  p.iterations = 5;
  p.keyLength = 16;
  p.ivLength = 16;
  unsigned char data[] = {0x30, 0x03, 0x02, 0x01, 0x00};
  ASSERT_EQ(PBE_Initialize(&p, "secret", data, sizeof data), 0u);
  std::string expected = morv_test::python3(
      "import hashlib, sys\nprint(hashlib.sha1(b'secret' + bytes.fromhex(sys.argv[1])).digest()[:8].hex())\n",
      {to_hex(data, sizeof data)});
  EXPECT_EQ(to_hex(p.salt, 8) + "\n", expected);
  EXPECT_EQ(p.saltLength, 8);
  ASSERT_NE(p.key, nullptr);
  PBE_Release(&p);
  EXPECT_EQ(p.key, nullptr);
  // Salt mode 3 is for SEED only; an unknown mode or kdf is refused.
  PbeParams q{};
  q.saltMode = 3;
  q.cipher = 2;
  q.kdf = 1;
  EXPECT_EQ(PBE_Initialize(&q, "secret", data, sizeof data), PRIKEY_ERR_ALGORITHM);
  q.saltMode = 9;
  EXPECT_EQ(PBE_Initialize(&q, "secret", data, sizeof data), PRIKEY_ERR_ALGORITHM);
  q.saltMode = 2;
  q.kdf = 7;
  EXPECT_EQ(PBE_Initialize(&q, "secret", nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(q.saltLength, 8);
  PBE_Release(&q);
}

}  // namespace
