// The one-shot digests and PBKDF2 that other subsystems reach through
// zrcrypt/digests.h: agreement with Python's hashlib on random inputs, and
// the gate that leaves a context's running hash alone.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hex.h"
#include "process.h"
#include "zrcrypt/digests.h"
#include "zrcrypt/module.h"

using morv_test::Bytes;
using morv_test::to_hex;

namespace {

// Hash numbers with hashlib's names (hashlib lacks HAS-160).
const std::pair<int32_t, const char*> kHashes[] = {
    {100, "md5"}, {102, "sha1"}, {103, "sha224"}, {104, "sha256"}, {105, "sha384"}, {106, "sha512"}};

Bytes random_bytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

// One case per line for a Python script that prints one hex result per line.
struct Batch {
  std::ostringstream lines;
  std::vector<std::string> ours;
  std::vector<std::string> names;
};

void check(const Batch& batch, const std::string& script) {
  std::string theirs = morv_test::python3(script, {}, batch.lines.str());
  std::istringstream in(theirs);
  std::string line;
  for (size_t i = 0; i < batch.ours.size(); ++i) {
    ASSERT_TRUE(std::getline(in, line)) << "python gave " << i << " of " << batch.ours.size() << " results";
    EXPECT_EQ(batch.ours[i], line) << batch.names[i];
  }
}

TEST(OneShot, Pbkdf2AgreesWithHashlib) {
  std::mt19937 rng(2048);
  Batch batch;
  // Passwords around the 64- and 128-byte blocks (longer ones are hashed
  // first), empty salts and passwords, outputs of partial and several blocks.
  const size_t kPasswordLengths[] = {0, 1, 20, 63, 64, 65, 127, 128, 129, 300};
  for (const auto& [number, name] : kHashes) {
    for (size_t password_length : kPasswordLengths) {
      Bytes password = random_bytes(rng, password_length);
      Bytes salt = random_bytes(rng, rng() % 41);
      uint64_t iterations = 1 + rng() % 40;
      Bytes out(1 + rng() % (3 * crypto::hash_size(number) + 7));
      ASSERT_TRUE(crypto::pbkdf2_hmac(number, password, salt, iterations, out));
      batch.lines << name << " " << to_hex(password) << " " << to_hex(salt) << " " << iterations << " "
                  << out.size() << "\n";
      batch.ours.push_back(to_hex(out));
      batch.names.push_back(std::string(name) + " password " + std::to_string(password_length) + " iterations " +
                            std::to_string(iterations) + " length " + std::to_string(out.size()));
    }
  }
  check(batch,
        "import hashlib, sys\n"
        "for line in sys.stdin:\n"
        "    h, p, s, c, n = line.rstrip('\\n').split(' ')\n"
        "    print(hashlib.pbkdf2_hmac(h, bytes.fromhex(p), bytes.fromhex(s), int(c), int(n)).hex())\n");
}

TEST(OneShot, Pbkdf2Refusals) {
  Bytes out(20, 0xEE);
  const Bytes password = {'p'};
  EXPECT_FALSE(crypto::pbkdf2_hmac(107, password, {}, 1, out));
  EXPECT_FALSE(crypto::pbkdf2_hmac(602, password, {}, 1, out));
  EXPECT_FALSE(crypto::pbkdf2_hmac(102, password, {}, 0, out));
  EXPECT_EQ(out, Bytes(20, 0xEE)) << "a refusal wrote output";
}

TEST(OneShot, PiecesAndChainsAgreeWithHashlib) {
  std::mt19937 rng(7);
  Batch batch;
  for (const auto& [number, name] : kHashes) {
    for (size_t length : {0u, 1u, 55u, 56u, 64u, 111u, 112u, 128u, 1000u}) {
      Bytes data = random_bytes(rng, length);
      size_t cut = length == 0 ? 0 : rng() % length;
      unsigned char out[64];
      ASSERT_TRUE(crypto::hash_pieces(
          number, {{data.data(), cut}, {}, {data.data() + cut, length - cut}}, out));
      batch.lines << name << " " << to_hex(data) << " pieces\n";
      batch.ours.push_back(to_hex(out, crypto::hash_size(number)));
      batch.names.push_back(std::string(name) + " pieces " + std::to_string(length));
    }
    for (uint64_t count : {0u, 1u, 2u, 1000u}) {
      Bytes t = random_bytes(rng, crypto::hash_size(number));
      Bytes start = t;
      ASSERT_TRUE(crypto::hash_chain(number, t.data(), count));
      batch.lines << name << " " << to_hex(start) << " " << count << "\n";
      batch.ours.push_back(to_hex(t));
      batch.names.push_back(std::string(name) + " chain " + std::to_string(count));
    }
  }
  check(batch,
        "import hashlib, sys\n"
        "for line in sys.stdin:\n"
        "    h, d, c = line.rstrip('\\n').split(' ')\n"
        "    t = bytes.fromhex(d)\n"
        "    if c == 'pieces':\n"
        "        t = hashlib.new(h, t).digest()\n"
        "    else:\n"
        "        for _ in range(int(c)): t = hashlib.new(h, t).digest()\n"
        "    print(t.hex())\n");
  unsigned char t[64] = {1, 2, 3};
  EXPECT_EQ(crypto::hash_size(99), 0u);
  EXPECT_EQ(crypto::hash_size(602), 0u);
  EXPECT_FALSE(crypto::hash_pieces(107, {}, t));
  EXPECT_FALSE(crypto::hash_chain(600, t, 1));
  EXPECT_EQ(t[0], 1);
}

// The gate answers as the start calls would, records a refusal the same way,
// and leaves the running hash and its number as they were.
TEST(OneShot, GateLeavesTheRunningHashAlone) {
  CryptoCTX* ctx = nullptr;
  ASSERT_EQ(zr_crypt_int(&ctx), 0);
  ASSERT_EQ(ZRCrypt_Hash_Init(ctx, 102), 0);
  const unsigned char abc[3] = {'a', 'b', 'c'};
  ASSERT_EQ(ZRCrypt_Hash_Update(ctx, abc, 1), 0);
  void* running = ctx->subContext;

  EXPECT_EQ(crypto::one_shot_gate(nullptr, 104), 1007);
  EXPECT_EQ(crypto::one_shot_gate(ctx, 104), 0);
  EXPECT_EQ(crypto::one_shot_gate(ctx, 604), 0);
  EXPECT_EQ(ctx->algorithm, 102);
  ctx->lastError = 0;
  EXPECT_EQ(crypto::one_shot_gate(ctx, 107), 1004);
  EXPECT_EQ(ctx->lastError, 1004);
  EXPECT_EQ(ctx->state, 1009);
  ctx->modeFlag = 0;
  EXPECT_EQ(crypto::one_shot_gate(ctx, 104), 1003);
  EXPECT_EQ(crypto::one_shot_gate(ctx, 603), 1003);
  EXPECT_EQ(crypto::one_shot_gate(ctx, 102), 0);
  ctx->modeFlag = 1;
  ctx->state = 1005;  // the self tests failed
  EXPECT_EQ(crypto::one_shot_gate(ctx, 102), 1006);
  EXPECT_EQ(ctx->algorithm, 102);
  EXPECT_EQ(ctx->subContext, running);

  ASSERT_EQ(ZRCrypt_Hash_Update(ctx, abc + 1, 2), 0);
  unsigned char out[64];
  int32_t length = 0;
  ASSERT_EQ(ZRCrypt_Hash_Final(ctx, out, &length), 0);
  EXPECT_EQ(to_hex(out, static_cast<size_t>(length)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(ZRCrypt_Final(&ctx), 0);
}

}  // namespace
