// AES on both of its paths. Every known answer and every agreement with
// OpenSSL runs once with the portable path forced and once on the AES-NI path
// (skipped on a processor without it); random runs compare the two paths byte
// for byte, schedules included.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "aes/internal.h"
#include "common/cpu.h"
#include "hex.h"
#include "kat_file.h"
#include "process.h"
#include "zrcrypt/block.h"
#include "zrcrypt/cipher.h"
#include "zrcrypt/module.h"
#include "zrcrypt/selftest.h"

namespace {

namespace cpu = crypto::detail::cpu;
namespace aes = crypto::detail::aes;
using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::KatRecord;
using morv_test::to_hex;

bool hardware_present() {
  const cpu::Features& f = cpu::detected();
  return f.aes_ni && f.sse41 && f.ssse3;
}

enum class Path { kPortable, kHardware };

std::string path_name(const testing::TestParamInfo<Path>& info) {
  return info.param == Path::kPortable ? "Portable" : "AesNi";
}

// Runs each case on the path of its parameter.
class AesPath : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (GetParam() == Path::kHardware && !hardware_present()) GTEST_SKIP() << "the processor has no AES-NI";
    m_scope.emplace(GetParam() == Path::kPortable);
    ASSERT_EQ(cpu::use_aes_ni(), GetParam() == Path::kHardware);
  }
  void TearDown() override { m_scope.reset(); }

 private:
  std::optional<cpu::PortableScope> m_scope;
};

INSTANTIATE_TEST_SUITE_P(BothPaths, AesPath, testing::Values(Path::kPortable, Path::kHardware), path_name);

class Ctx {
 public:
  Ctx() { EXPECT_EQ(zr_crypt_int(&m_ctx), 0); }
  ~Ctx() { ZRCrypt_Final(&m_ctx); }
  CryptoCTX* get() const { return m_ctx; }

 private:
  CryptoCTX* m_ctx = nullptr;
};

// One whole operation through the engine: updates of the given lengths, then
// the final update over the rest. Answers the first nonzero code, else 0.
int32_t engine_run(int32_t mode, int32_t padding, const Bytes& key, const Bytes& iv, bool decrypt, const Bytes& in,
                   const std::vector<int32_t>& pieces, Bytes& out) {
  Ctx ctx;
  int32_t rc = ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, mode, padding, key.data(), static_cast<int32_t>(key.size()),
                                   iv.empty() ? nullptr : iv.data(), static_cast<int32_t>(iv.size()));
  if (rc != 0) return rc;
  out.assign(in.size() + 64, 0xEE);
  static const unsigned char kNothing[1] = {0};
  const unsigned char* data = in.empty() ? kNothing : in.data();
  int32_t in_off = 0, out_len = 0;
  for (int32_t n : pieces) {
    rc = decrypt ? ZRCrypt_Cipher_DecryptUpdate(ctx.get(), data, &in_off, n, out.data(), &out_len)
                 : ZRCrypt_Cipher_EncryptUpdate(ctx.get(), data, &in_off, n, out.data(), &out_len);
    if (rc != 0) return rc;
  }
  const int32_t rest = static_cast<int32_t>(in.size()) - in_off;
  rc = decrypt ? ZRCrypt_Cipher_DecryptFinalUpdate(ctx.get(), data, &in_off, rest, out.data(), &out_len)
               : ZRCrypt_Cipher_EncryptFinalUpdate(ctx.get(), data, &in_off, rest, out.data(), &out_len);
  if (rc != 0) return rc;
  out.resize(static_cast<size_t>(out_len));
  return 0;
}

Bytes engine(int32_t mode, int32_t padding, const Bytes& key, const Bytes& iv, bool decrypt, const Bytes& in,
             const std::vector<int32_t>& pieces = {}) {
  Bytes out;
  EXPECT_EQ(engine_run(mode, padding, key, iv, decrypt, in, pieces, out), 0);
  return out;
}

// The engine's AES schedule: the encryption record, then the decryption
// record (or the encryption one again for CFB and OFB).
struct Schedule {
  zr_aes_context half[2];
  Schedule(const Bytes& key, bool encrypt_only) {
    const int32_t bits = static_cast<int32_t>(key.size() * 8);
    EXPECT_EQ(zr_aes_setkey_enc(&half[0], key.data(), bits), 0);
    EXPECT_EQ(encrypt_only ? zr_aes_setkey_enc(&half[1], key.data(), bits)
                           : zr_aes_setkey_dec(&half[1], key.data(), bits),
              0);
  }
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;
};

using BlocksFn = void (*)(const void*, const unsigned char*, unsigned char*, size_t, unsigned char*);

struct ModeRun {
  const char* name;
  int32_t mode;
  bool decrypt;
  BlocksFn fn;
};

const ModeRun kModeRuns[] = {
    {"ECB encrypt", ZR_MODE_ECB, false, aes::blocks_ecb_encrypt},
    {"ECB decrypt", ZR_MODE_ECB, true, aes::blocks_ecb_decrypt},
    {"CBC encrypt", ZR_MODE_CBC, false, aes::blocks_cbc_encrypt},
    {"CBC decrypt", ZR_MODE_CBC, true, aes::blocks_cbc_decrypt},
    {"CFB encrypt", ZR_MODE_CFB, false, aes::blocks_cfb_encrypt},
    {"CFB decrypt", ZR_MODE_CFB, true, aes::blocks_cfb_decrypt},
    {"OFB", ZR_MODE_OFB, false, aes::blocks_ofb},
    {"OFB", ZR_MODE_OFB, true, aes::blocks_ofb},
};

const ModeRun& mode_run(int32_t mode, bool decrypt) {
  for (const ModeRun& m : kModeRuns) {
    if (m.mode == mode && m.decrypt == decrypt) return m;
  }
  static const ModeRun kNone{"none", 0, false, nullptr};
  ADD_FAILURE() << "no run for mode " << mode;
  return kNone;
}

bool encrypt_only(int32_t mode) { return mode == ZR_MODE_CFB || mode == ZR_MODE_OFB; }

Bytes random_bytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

// ---- Known answers on each path ------------------------------------------------

TEST_P(AesPath, Fips197BlockFunctions) {
  morv_test::for_each_kat("crypto/aes/fips197.txt", {"Key", "Plaintext", "Ciphertext"}, {}, [](const KatRecord& r) {
    const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
    Schedule s(key, false);
    EXPECT_EQ(s.half[0].nr, static_cast<int32_t>(key.size() / 4 + 6)) << r.where();
    unsigned char out[16];
    ASSERT_EQ(zr_aes_crypt_ecb(&s.half[0], 1, pt.data(), out), 0);
    EXPECT_EQ(to_hex(out, 16), to_hex(ct)) << r.where();
    ASSERT_EQ(zr_aes_crypt_ecb(&s.half[1], 0, ct.data(), out), 0);
    EXPECT_EQ(to_hex(out, 16), to_hex(pt)) << r.where();
    // The exported block functions of the engine, in place.
    memcpy(out, pt.data(), 16);
    ASSERT_EQ(aes_enc_wrap(s.half, out, 16, out), 0);
    EXPECT_EQ(to_hex(out, 16), to_hex(ct)) << r.where();
    ASSERT_EQ(aes_dec_wrap(s.half, out, 16, out), 0);
    EXPECT_EQ(to_hex(out, 16), to_hex(pt)) << r.where();
  });
}

// SP 800-38A, appendix F: the multi-block runs in one call and block by
// block, out of place and in place; then the engine in one final update and
// in pieces.
TEST_P(AesPath, Sp80038aRunsAndEngine) {
  morv_test::for_each_kat(
      "crypto/aes/sp800_38a.txt", {"Mode", "Key", "Plaintext", "Ciphertext"}, {"IV"}, [](const KatRecord& r) {
        const int32_t mode = std::stoi(r.text("Mode"));
        const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
        const Bytes iv = r.has("IV") ? r.hex("IV") : Bytes(16, 0);
        const size_t blocks = pt.size() / 16;
        Schedule s(key, encrypt_only(mode));
        for (bool decrypt : {false, true}) {
          const ModeRun& m = mode_run(mode, decrypt);
          const Bytes& in = decrypt ? ct : pt;
          const Bytes& want = decrypt ? pt : ct;
          for (size_t step : {blocks, size_t{1}}) {
            for (bool in_place : {false, true}) {
              Bytes chain = iv, out = in_place ? in : Bytes(in.size(), 0xEE);
              for (size_t b = 0; b < blocks; b += step) {
                m.fn(s.half, (in_place ? out.data() : in.data()) + 16 * b, out.data() + 16 * b, step, chain.data());
              }
              EXPECT_EQ(to_hex(out), to_hex(want)) << r.where() << " " << m.name << " step " << step;
            }
          }
          const Bytes ivp = r.has("IV") ? iv : Bytes{};
          EXPECT_EQ(to_hex(engine(mode, 0, key, ivp, decrypt, in)), to_hex(want)) << r.where();
          EXPECT_EQ(to_hex(engine(mode, 0, key, ivp, decrypt, in, {16, 32})), to_hex(want)) << r.where();
        }
      });
}

TEST_P(AesPath, WycheproofCbcPkcs5) {
  std::ifstream file(morv_test::test_data("wycheproof/aes_cbc_pkcs5_test.json"));
  ASSERT_TRUE(file.good());
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  ASSERT_TRUE(Json::parseFromStream(builder, file, &root, &errors)) << errors;
  int valid = 0, invalid = 0;
  for (const Json::Value& group : root["testGroups"]) {
    for (const Json::Value& t : group["tests"]) {
      const std::string id = "tcId " + t["tcId"].asString();
      const Bytes key = from_hex(t["key"].asString()), iv = from_hex(t["iv"].asString());
      const Bytes msg = from_hex(t["msg"].asString()), ct = from_hex(t["ct"].asString());
      Bytes out;
      const int32_t rc = engine_run(ZR_MODE_CBC, 1, key, iv, true, ct, {}, out);
      if (t["result"].asString() == "valid") {
        EXPECT_EQ(rc, 0) << id;
        EXPECT_EQ(to_hex(out), to_hex(msg)) << id;
        EXPECT_EQ(to_hex(engine(ZR_MODE_CBC, 1, key, iv, false, msg)), to_hex(ct)) << id;
        valid++;
      } else if (t["result"].asString() == "invalid") {
        EXPECT_NE(rc, 0) << id;
        invalid++;
      }
    }
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}

// The power-up cipher tests run on the path that serves, pass there, and
// each AES case still fails when its expected value is changed.
TEST_P(AesPath, SelfTestOnThisPath) {
  EXPECT_EQ(Cipher_SelfTest(), 0);
  for (int32_t code = 2029; code <= 2032; code++) {
    zr_selftest_set_fault(code);
    EXPECT_EQ(Cipher_SelfTest(), code);
    zr_selftest_set_fault(0);
  }
}

// ---- Agreement with OpenSSL on each path --------------------------------------

const char* openssl_mode(int32_t mode) {
  switch (mode) {
    case ZR_MODE_ECB: return "ecb";
    case ZR_MODE_CBC: return "cbc";
    case ZR_MODE_CFB: return "cfb";
    default: return "ofb";
  }
}

// Random keys of each size, IVs and lengths (up to 37 blocks, so the
// eight-block runs and their tails both show), in every mode: our encryption
// equals `openssl enc`, and our decryption of it gives the plaintext back,
// with the data fed in random pieces.
TEST_P(AesPath, AgreesWithOpenssl) {
  std::mt19937 rng(GetParam() == Path::kPortable ? 0xAE5u : 0xAE6u);
  for (size_t key_len : {16, 24, 32}) {
    for (int32_t mode : {ZR_MODE_ECB, ZR_MODE_CBC, ZR_MODE_CFB, ZR_MODE_OFB}) {
      const bool stream = mode == ZR_MODE_CFB || mode == ZR_MODE_OFB;
      const Bytes key = random_bytes(rng, key_len), iv = random_bytes(rng, 16);
      const size_t blocks = 1 + rng() % 37;
      const size_t len = stream ? 16 * blocks - rng() % 16 : 16 * blocks;
      const Bytes pt = random_bytes(rng, len);
      std::vector<std::string> args = {"enc", "-aes-" + std::to_string(key_len * 8) + "-" + openssl_mode(mode),
                                       "-e", "-nopad", "-K", to_hex(key)};
      if (mode != ZR_MODE_ECB) {
        args.push_back("-iv");
        args.push_back(to_hex(iv));
      }
      const std::string expect = morv_test::openssl(args, std::string(pt.begin(), pt.end()));
      const Bytes want(expect.begin(), expect.end());
      const Bytes ivp = mode == ZR_MODE_ECB ? Bytes{} : iv;
      // Pieces: whole blocks for CBC and ECB, any bytes for CFB and OFB.
      std::vector<int32_t> pieces;
      for (size_t used = 0;;) {
        const size_t n = stream ? 1 + rng() % 70 : 16 * (1 + rng() % 9);
        if (used + n >= len) break;
        pieces.push_back(static_cast<int32_t>(n));
        used += n;
      }
      const std::string what = args[1] + " length " + std::to_string(len);
      EXPECT_EQ(to_hex(engine(mode, 0, key, ivp, false, pt)), to_hex(want)) << what;
      EXPECT_EQ(to_hex(engine(mode, 0, key, ivp, false, pt, pieces)), to_hex(want)) << what;
      EXPECT_EQ(to_hex(engine(mode, 0, key, ivp, true, want, pieces)), to_hex(pt)) << what;
    }
  }
}

// ---- The two paths compared ----------------------------------------------------

class AesBothPaths : public testing::Test {
 protected:
  void SetUp() override {
    if (!hardware_present()) GTEST_SKIP() << "the processor has no AES-NI";
  }
};

// The schedules of both paths are the same record, word for word, so a
// schedule made by one path serves the other.
TEST_F(AesBothPaths, KeySchedulesAreIdentical) {
  std::mt19937 rng(0x5C4Eu);
  for (int i = 0; i < 60; i++) {
    const Bytes key = random_bytes(rng, 16 + 8 * (i % 3));
    const int32_t bits = static_cast<int32_t>(key.size() * 8);
    for (bool dec : {false, true}) {
      zr_aes_context a, b;
      memset(&a, 0, sizeof a);
      memset(&b, 0, sizeof b);
      {
        cpu::PortableScope portable(true);
        ASSERT_EQ(dec ? zr_aes_setkey_dec(&a, key.data(), bits) : zr_aes_setkey_enc(&a, key.data(), bits), 0);
      }
      {
        cpu::PortableScope hardware(false);
        ASSERT_EQ(dec ? zr_aes_setkey_dec(&b, key.data(), bits) : zr_aes_setkey_enc(&b, key.data(), bits), 0);
      }
      EXPECT_EQ(a.nr, b.nr);
      EXPECT_EQ(a.rk, a.buf);
      EXPECT_EQ(b.rk, b.buf);
      EXPECT_EQ(memcmp(a.buf, b.buf, sizeof a.buf), 0) << to_hex(key) << (dec ? " decryption" : " encryption");
    }
  }
}

// Every run of every mode on random keys, chaining blocks and data of 0 to 40
// blocks, at every misalignment of the buffers, out of place and in place:
// the same output and the same chaining block on both paths.
TEST_F(AesBothPaths, RunsAgreeByteForByte) {
  std::mt19937 rng(0xB07Bu);
  for (const ModeRun& m : kModeRuns) {
    for (size_t blocks = 0; blocks <= 40; blocks++) {
      const Bytes key = random_bytes(rng, 16 + 8 * (blocks % 3));
      // A decryption record only where the run decrypts with it.
      Schedule s(key, encrypt_only(m.mode) || !m.decrypt);
      const Bytes chain0 = random_bytes(rng, 16);
      const Bytes data = random_bytes(rng, 16 * blocks);
      const size_t shift_in = rng() % 16, shift_out = rng() % 16;
      const bool in_place = blocks % 2 == 1;
      Bytes result[2], chain[2];
      for (int hw = 0; hw < 2; hw++) {
        cpu::PortableScope scope(hw == 0);
        Bytes in_area(16 * blocks + 32), out_area(16 * blocks + 32, 0xEE);
        unsigned char* in = in_area.data() + shift_in;
        unsigned char* out = in_place ? in : out_area.data() + shift_out;
        if (blocks != 0) memcpy(in, data.data(), data.size());
        chain[hw] = chain0;
        m.fn(s.half, in, out, blocks, chain[hw].data());
        result[hw].assign(out, out + 16 * blocks);
        if (!in_place) {
          // Nothing written past the run.
          for (size_t i = 16 * blocks + shift_out; i < out_area.size(); i++) ASSERT_EQ(out_area[i], 0xEE) << m.name;
        }
      }
      EXPECT_EQ(to_hex(result[0]), to_hex(result[1])) << m.name << " blocks " << blocks;
      EXPECT_EQ(to_hex(chain[0]), to_hex(chain[1])) << m.name << " blocks " << blocks;
      if (blocks > 0) {
        EXPECT_NE(to_hex(result[0]), to_hex(data)) << m.name;
      }
    }
  }
}

// The block functions' frame for 1 to 64 bytes (a short input is taken with
// zero bytes after it) and the engine in every mode with random pieces and
// IVs: the same bytes on both paths.
TEST_F(AesBothPaths, BlockFunctionsAndEngineAgree) {
  std::mt19937 rng(0xF4A3u);
  const Bytes key = random_bytes(rng, 32);
  const Bytes in = random_bytes(rng, 64);
  for (int32_t n = 1; n <= 64; n++) {
    Bytes out[2][2];
    for (int hw = 0; hw < 2; hw++) {
      cpu::PortableScope scope(hw == 0);
      Schedule s(key, false);
      for (int dir = 0; dir < 2; dir++) {
        out[hw][dir].assign(64, 0);
        ASSERT_EQ((dir == 0 ? aes_enc_wrap : aes_dec_wrap)(s.half, in.data(), n, out[hw][dir].data()), 0);
      }
    }
    EXPECT_EQ(to_hex(out[0][0]), to_hex(out[1][0])) << n;
    EXPECT_EQ(to_hex(out[0][1]), to_hex(out[1][1])) << n;
  }
  for (int round = 0; round < 40; round++) {
    const int32_t mode = ZR_MODE_CBC + round % 4;
    const bool stream = mode == ZR_MODE_CFB || mode == ZR_MODE_OFB;
    const Bytes k = random_bytes(rng, 16 + 8 * (round % 3)), iv = random_bytes(rng, 16);
    const size_t len = stream ? 1 + rng() % 700 : 16 * (1 + rng() % 44);
    const int32_t padding = static_cast<int32_t>(round / 4 % 2);
    const Bytes pt = random_bytes(rng, len);
    std::vector<int32_t> pieces;
    for (size_t used = 0;;) {
      const size_t p = stream ? 1 + rng() % 90 : 16 * (1 + rng() % 11);
      if (used + p >= len) break;
      pieces.push_back(static_cast<int32_t>(p));
      used += p;
    }
    const Bytes ivp = mode == ZR_MODE_ECB ? Bytes{} : iv;
    Bytes ct[2];
    for (int hw = 0; hw < 2; hw++) {
      cpu::PortableScope scope(hw == 0);
      ct[hw] = engine(mode, padding, k, ivp, false, pt, pieces);
      EXPECT_EQ(to_hex(engine(mode, padding, k, ivp, true, ct[hw], pieces)), to_hex(pt)) << round;
    }
    EXPECT_EQ(to_hex(ct[0]), to_hex(ct[1])) << "mode " << mode << " length " << len;
  }
}

}  // namespace
