// The symmetric cipher engine through the numbered interface: standard
// vectors in every mode, padding, pieces, one-shot RC4, refusals and wiping.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "hex.h"
#include "kat_file.h"
#include "zrcrypt/block.h"
#include "zrcrypt/cipher.h"
#include "zrcrypt/module.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::KatRecord;
using morv_test::to_hex;

class Ctx {
 public:
  Ctx() { EXPECT_EQ(zr_crypt_int(&m_ctx), 0); }
  ~Ctx() { ZRCrypt_Final(&m_ctx); }
  CryptoCTX* get() const { return m_ctx; }
  CryptoCTX* operator->() const { return m_ctx; }

 private:
  CryptoCTX* m_ctx = nullptr;
};

// Runs a whole operation: updates over `pieces` (lengths), then the final
// update over the rest. Answers the first nonzero code, else 0 with `out`.
int32_t run(CryptoCTX* ctx, bool decrypt, const Bytes& in, const std::vector<int32_t>& pieces, Bytes& out) {
  out.assign(in.size() + 64, 0xEE);
  // An empty input still needs a valid pointer: the engine refuses null ones.
  static const unsigned char kNothing[1] = {0};
  const unsigned char* data = in.empty() ? kNothing : in.data();
  int32_t in_off = 0, out_len = 0;
  for (int32_t n : pieces) {
    const int32_t rc = decrypt ? ZRCrypt_Cipher_DecryptUpdate(ctx, data, &in_off, n, out.data(), &out_len)
                               : ZRCrypt_Cipher_EncryptUpdate(ctx, data, &in_off, n, out.data(), &out_len);
    if (rc != 0) return rc;
  }
  const int32_t rest = static_cast<int32_t>(in.size()) - in_off;
  const int32_t rc = decrypt ? ZRCrypt_Cipher_DecryptFinalUpdate(ctx, data, &in_off, rest, out.data(), &out_len)
                             : ZRCrypt_Cipher_EncryptFinalUpdate(ctx, data, &in_off, rest, out.data(), &out_len);
  if (rc != 0) return rc;
  EXPECT_EQ(in_off, static_cast<int32_t>(in.size()));
  out.resize(static_cast<size_t>(out_len));
  return 0;
}

// Encrypts or decrypts in one init + run with the given pieces.
Bytes crypt(int32_t cipher, int32_t mode, int32_t padding, const Bytes& key, const Bytes& iv, bool decrypt,
            const Bytes& in, const std::vector<int32_t>& pieces = {}) {
  Ctx ctx;
  EXPECT_EQ(ZRCrypt_Cipher_Init(ctx.get(), cipher, mode, padding, key.data(), static_cast<int32_t>(key.size()),
                                iv.empty() ? nullptr : iv.data(), static_cast<int32_t>(iv.size())),
            0);
  Bytes out;
  EXPECT_EQ(run(ctx.get(), decrypt, in, pieces, out), 0);
  return out;
}

// ---- Standard vectors ------------------------------------------------------------

// SP 800-38A in all four modes and key sizes: one final update, and updates
// of one block each followed by the last block; both directions.
TEST(CipherEngine, Sp80038aAllModes) {
  morv_test::for_each_kat("crypto/aes/sp800_38a.txt", {"Mode", "Key", "Plaintext", "Ciphertext"}, {"IV"},
                          [](const KatRecord& r) {
                            const int32_t mode = std::stoi(r.text("Mode"));
                            const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
                            const Bytes iv = r.has("IV") ? r.hex("IV") : Bytes{};
                            for (const auto& pieces : {std::vector<int32_t>{}, std::vector<int32_t>{16, 16, 16}}) {
                              EXPECT_EQ(to_hex(crypt(ZR_ALG_AES, mode, 0, key, iv, false, pt, pieces)), to_hex(ct))
                                  << r.where() << " pieces " << pieces.size();
                              EXPECT_EQ(to_hex(crypt(ZR_ALG_AES, mode, 0, key, iv, true, ct, pieces)), to_hex(pt))
                                  << r.where() << " pieces " << pieces.size();
                            }
                          });
}

// Each block cipher's standard vector through the engine in ECB.
TEST(CipherEngine, BlockCipherVectorsInEcb) {
  struct Case {
    int32_t cipher;
    const char* key;
    const char* pt;
    const char* ct;
  };
  const Case cases[] = {
      {ZR_ALG_AES, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {ZR_ALG_ARIA, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "26449c1805dbe7aa25a468ce263a9e79"},
      {ZR_ALG_SEED, "00000000000000000000000000000000", "000102030405060708090a0b0c0d0e0f",
       "5ebac6e0054e166819aff1cc6d346cdb"},
      {ZR_ALG_DES, "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {ZR_ALG_3DES, "0123456789abcdef23456789abcdef01456789abcdef0123", "5468652071756663",
       "a826fd8ce53b855f"},
      {ZR_ALG_RC2, "88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "2269552ab0f85ca6"},
  };
  for (const Case& c : cases) {
    const Bytes key = from_hex(c.key), pt = from_hex(c.pt), ct = from_hex(c.ct);
    EXPECT_EQ(to_hex(crypt(c.cipher, ZR_MODE_ECB, 0, key, {}, false, pt)), c.ct) << c.cipher;
    EXPECT_EQ(to_hex(crypt(c.cipher, ZR_MODE_ECB, 0, key, {}, true, ct)), c.pt) << c.cipher;
  }
}

// ---- Padding ---------------------------------------------------------------------

TEST(CipherEngine, EmptyInputWithPaddingIsOneBlockOfPadding) {
  for (int32_t cipher : {ZR_ALG_DES, ZR_ALG_3DES, ZR_ALG_AES, ZR_ALG_SEED, ZR_ALG_ARIA, ZR_ALG_RC2}) {
    const int32_t b = getBlockSize(cipher);
    const Bytes key(cipher == ZR_ALG_DES ? 8 : 16, 0x42), iv(16, 0x24);
    const Bytes ct = crypt(cipher, ZR_MODE_CBC, 1, key, iv, false, {});
    ASSERT_EQ(ct.size(), static_cast<size_t>(b)) << cipher;
    const Bytes raw = crypt(cipher, ZR_MODE_CBC, 0, key, iv, true, ct);
    EXPECT_EQ(raw, Bytes(static_cast<size_t>(b), static_cast<unsigned char>(b))) << cipher;
    EXPECT_TRUE(crypt(cipher, ZR_MODE_CBC, 1, key, iv, true, ct).empty()) << cipher;
  }
}

TEST(CipherEngine, AppendAndRemovePad) {
  Bytes buf(40, 0);
  int32_t n = 0;
  const Bytes five = from_hex("0102030405");
  ASSERT_EQ(appendPAD(buf.data(), &n, five.data(), 5, 8), 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(to_hex(buf.data(), 8), "0102030405030303");
  ASSERT_EQ(appendPAD(buf.data(), &n, buf.data(), 8, 8), 0);  // in place, whole block
  EXPECT_EQ(to_hex(buf.data(), 16), "01020304050303030808080808080808");
  EXPECT_EQ(removePAD(buf.data(), &n, 8), 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(appendPAD(buf.data(), &n, five.data(), -1, 8), -1);
  EXPECT_EQ(appendPAD(buf.data(), &n, five.data(), 5, 0), -1);

  struct Case {
    const char* data;
    int32_t block;
    int32_t result;
    int32_t length_after;
  };
  const Case cases[] = {
      {"aabbccdd04040404", 8, 0, 4},
      {"aabbccddeeff0101", 8, 0, 7},   // p = 1
      {"0808080808080808", 8, 0, 0},   // a whole block of padding
      {"aabb01", 16, 0, 2},
      {"00", 8, -1, 1},                // p = 0
      {"aabbccdd09090909", 8, -1, 8},  // p greater than the block size
      {"0303", 8, -1, 2},              // p greater than the length
      {"aabbccdd05040404", 8, -1, 8},  // a padding byte differs
      {"aabbccdd04040504", 8, -1, 8},
  };
  for (const Case& c : cases) {
    Bytes d = from_hex(c.data);
    int32_t len = static_cast<int32_t>(d.size());
    EXPECT_EQ(removePAD(d.data(), &len, c.block), c.result) << c.data;
    EXPECT_EQ(len, c.length_after) << c.data;
  }
}

// Invalid padding at the end of a decryption is a failure: 1009 with state
// 1009, no plaintext handed out, the positions unchanged, the operation ended.
TEST(CipherEngine, InvalidPaddingFailsWithoutPlaintext) {
  const Bytes key(16, 7), iv(16, 9);
  Bytes pt(32);
  for (size_t i = 0; i < pt.size(); i++) pt[i] = static_cast<unsigned char>(i);
  // Without padding the plaintext is 32 bytes whose last byte (31) is no padding.
  const Bytes ct = crypt(ZR_ALG_SEED, ZR_MODE_CBC, 0, key, iv, false, pt);
  Ctx ctx;
  ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_SEED, ZR_MODE_CBC, 1, key.data(), 16, iv.data(), 16), 0);
  Bytes out(64, 0xEE);
  int32_t in_off = 0, out_len = 0;
  ASSERT_EQ(ZRCrypt_Cipher_DecryptUpdate(ctx.get(), ct.data(), &in_off, 16, out.data(), &out_len), 0);
  ASSERT_EQ(out_len, 16);
  EXPECT_EQ(ZRCrypt_Cipher_DecryptFinalUpdate(ctx.get(), ct.data(), &in_off, 16, out.data(), &out_len), 1009);
  EXPECT_EQ(in_off, 16);
  EXPECT_EQ(out_len, 16);
  EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 32), Bytes(16, 0));
  EXPECT_EQ(ZRCrypt_GetLastErrorCode(ctx.get()), 1009);
  EXPECT_EQ(ZRCrypt_CurrentState(ctx.get()), 1009);
  EXPECT_EQ(ctx->keySchedule, nullptr);
  EXPECT_EQ(ctx->algorithm, 0);
}

// ---- Pieces --------------------------------------------------------------------

// Any split of the input into updates gives the bytes of one pass; in CFB and
// OFB the splits fall anywhere, partial blocks included.
TEST(CipherEngine, StreamModesAnySplit) {
  const Bytes key = from_hex("2b7e151628aed2a6abf7158809cf4f3c"), iv = from_hex("000102030405060708090a0b0c0d0e0f");
  Bytes pt(37);
  for (size_t i = 0; i < pt.size(); i++) pt[i] = static_cast<unsigned char>(0x5A ^ i);
  for (int32_t mode : {ZR_MODE_CFB, ZR_MODE_OFB}) {
    for (int32_t padding : {0, 1}) {
      // With padding the 37 bytes become 48, whatever the split.
      const Bytes whole = crypt(ZR_ALG_AES, mode, padding, key, iv, false, pt);
      ASSERT_EQ(whole.size(), padding ? 48u : pt.size());
      for (const auto& pieces : {std::vector<int32_t>{5}, std::vector<int32_t>{5, 20}, std::vector<int32_t>{1, 1, 15, 3},
                                 std::vector<int32_t>{16, 16}, std::vector<int32_t>{31}}) {
        EXPECT_EQ(to_hex(crypt(ZR_ALG_AES, mode, padding, key, iv, false, pt, pieces)), to_hex(whole)) << mode;
        EXPECT_EQ(to_hex(crypt(ZR_ALG_AES, mode, padding, key, iv, true, whole, pieces)), to_hex(pt)) << mode;
      }
    }
  }
  // The first 5 bytes of the SP 800-38A CFB example, alone in a final update.
  const Bytes first = from_hex("6bc1bee22e");
  EXPECT_EQ(to_hex(crypt(ZR_ALG_AES, ZR_MODE_CFB, 0, key, iv, false, first)), "3b3fd92eb7");
}

// ---- RC4 one-shot ------------------------------------------------------------------

TEST(CipherEngine, Rc4OneShot) {
  const Bytes key = from_hex("4b6579"), pt = from_hex("506c61696e74657874");
  Ctx ctx;
  const Bytes iv(8, 0);
  ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_RC4, ZR_MODE_ECB, 0, key.data(), 3, nullptr, 0), 0);
  Bytes out(64, 0);
  int32_t n = 0;
  ASSERT_EQ(ZRCrypt_Cipher_Encrypt(ctx.get(), pt.data(), 9, out.data(), &n), 0);
  EXPECT_EQ(to_hex(out.data(), static_cast<size_t>(n)), "bbf316e8d940af0ad3");
  // Every call restarts the keystream from the key.
  ASSERT_EQ(ZRCrypt_Cipher_Encrypt(ctx.get(), pt.data(), 9, out.data(), &n), 0);
  EXPECT_EQ(to_hex(out.data(), static_cast<size_t>(n)), "bbf316e8d940af0ad3");
  int32_t in_off = 0, out_len = 0;
  EXPECT_EQ(ZRCrypt_Cipher_EncryptUpdate(ctx.get(), pt.data(), &in_off, 9, out.data(), &out_len), 1004);
  ZRCrypt_Cipher_Final(ctx.get());

  // With padding: 5 bytes become 8, and come back as 5.
  ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_RC4, ZR_MODE_CBC, 1, key.data(), 3, iv.data(), 8), 0);
  ASSERT_EQ(ZRCrypt_Cipher_Encrypt(ctx.get(), pt.data(), 5, out.data(), &n), 0);
  ASSERT_EQ(n, 8);
  const Bytes ct(out.begin(), out.begin() + 8);
  Bytes back(16, 0);
  ASSERT_EQ(ZRCrypt_Cipher_Decrypt(ctx.get(), ct.data(), 8, back.data(), &n), 0);
  EXPECT_EQ(to_hex(back.data(), static_cast<size_t>(n)), "506c61696e");
  EXPECT_EQ(ZRCrypt_CurrentState(ctx.get()), 1008);
  // A corrupted last byte is a padding failure without plaintext.
  Bytes bad = ct;
  bad[7] ^= 0x40;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_Cipher_Decrypt(ctx.get(), bad.data(), 8, back.data(), &n), 1009);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cipher_decrypt fail(-1)\n");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 8), Bytes(8, 0));
  EXPECT_EQ(ZRCrypt_CurrentState(ctx.get()), 1009);
}

// ---- Keys --------------------------------------------------------------------------

TEST(CipherEngine, TwoKeyTripleDesIsK1K2K1) {
  const Bytes k16 = from_hex("0123456789abcdef23456789abcdef01");
  Bytes k24 = k16;
  k24.insert(k24.end(), k16.begin(), k16.begin() + 8);
  const Bytes iv(8, 3);
  Bytes pt(40);
  for (size_t i = 0; i < pt.size(); i++) pt[i] = static_cast<unsigned char>(i * 3);
  const Bytes a = crypt(ZR_ALG_3DES, ZR_MODE_CBC, 1, k16, iv, false, pt);
  const Bytes b = crypt(ZR_ALG_3DES, ZR_MODE_CBC, 1, k24, iv, false, pt);
  EXPECT_EQ(to_hex(a), to_hex(b));
  EXPECT_EQ(crypt(ZR_ALG_3DES, ZR_MODE_CBC, 1, k16, iv, true, a), pt);
}

// Key lengths each cipher takes; every other length is refused with 1002
// before any set-up.
TEST(CipherEngine, KeyLengths) {
  const Bytes key(40, 0x11), iv(16, 0);
  struct Case {
    int32_t cipher;
    std::vector<int32_t> accepted;
  };
  const Case cases[] = {
      {ZR_ALG_DES, {8}},
      {ZR_ALG_3DES, {16, 24}},
      {ZR_ALG_AES, {16, 24, 32}},
      {ZR_ALG_SEED, {16}},
      {ZR_ALG_ARIA, {16, 24, 32}},
      {ZR_ALG_RC2, {1, 2, 5, 8, 16, 31, 32}},
      {ZR_ALG_RC4, {1, 5, 16, 32}},
  };
  for (const Case& c : cases) {
    for (int32_t len = 0; len <= 33; len++) {
      Ctx ctx;
      const bool ok = std::find(c.accepted.begin(), c.accepted.end(), len) != c.accepted.end() ||
                      ((c.cipher == ZR_ALG_RC2 || c.cipher == ZR_ALG_RC4) && len >= 1 && len <= 32);
      const int32_t rc = ZRCrypt_Cipher_Init(ctx.get(), c.cipher, ZR_MODE_CBC, 1, key.data(), len, iv.data(), 16);
      EXPECT_EQ(rc, ok ? 0 : 1002) << c.cipher << " key length " << len;
      if (!ok) {
        EXPECT_EQ(ctx->keySchedule, nullptr);
        EXPECT_EQ(ctx->keyLength, 0);
      }
    }
  }
}

// ---- Refusals ------------------------------------------------------------------------

struct Refusal {
  const char* what;
  int32_t expect;
  int32_t state_after;   // state expected after the call
  int32_t (*call)(CryptoCTX* ctx);
};

// A context running AES-CBC with padding off (set up by the table driver).
const Bytes kKey(32, 0x33), kIv(16, 0x44);
unsigned char g_in[64], g_out[128];

int32_t enc_update(CryptoCTX* c, int32_t len) {
  int32_t io = 0, ol = 0;
  return ZRCrypt_Cipher_EncryptUpdate(c, g_in, &io, len, g_out, &ol);
}

const Refusal kRefusals[] = {
    {"init: null context", 1007, 1008, [](CryptoCTX*) {
       return ZRCrypt_Cipher_Init(nullptr, ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 16);
     }},
    {"init: cipher 0", 1002, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, 0, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 16); }},
    {"init: null key", 1002, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CBC, 0, nullptr, 16, kIv.data(), 16); }},
    {"init: 33-byte key", 1002, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 33, kIv.data(), 16); }},
    {"init: 33-byte IV", 1002, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 33); }},
    {"init: CBC without IV", 1002, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 16, nullptr, 0); }},
    {"init: CTR without IV", 1002, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CTR, 0, kKey.data(), 16, nullptr, 0); }},
    {"init: CTR with IV", 1004, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CTR, 0, kKey.data(), 16, kIv.data(), 16); }},
    {"init: mode 400", 1004, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_NONE, 0, kKey.data(), 16, kIv.data(), 16); }},
    {"init: cipher 308", 1004, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, 308, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 16); }},
    {"init: AES with a 20-byte key", 1002, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 20, kIv.data(), 16); }},
    {"init: 3DES with an 8-byte key", 1002, 1008,
     [](CryptoCTX* c) { return ZRCrypt_Cipher_Init(c, ZR_ALG_3DES, ZR_MODE_CBC, 0, kKey.data(), 8, kIv.data(), 8); }},
    {"init: SEED refused by the mode gate", 1003, 1008,
     [](CryptoCTX* c) {
       c->modeFlag = 0;
       return ZRCrypt_Cipher_Init(c, ZR_ALG_SEED, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 16);
     }},
    {"init: state 1001 refused by the state gate", 1006, 1001,
     [](CryptoCTX* c) {
       c->state = 1001;
       return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 16);
     }},
    {"init: state 1016 moves to 1017", 1006, 1017,
     [](CryptoCTX* c) {
       c->state = 1016;
       return ZRCrypt_Cipher_Init(c, ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 16);
     }},
    {"update: null input", 1002, 1008,
     [](CryptoCTX* c) {
       int32_t io = 0, ol = 0;
       return ZRCrypt_Cipher_EncryptUpdate(c, nullptr, &io, 16, g_out, &ol);
     }},
    {"update: negative offset", 1002, 1008,
     [](CryptoCTX* c) {
       int32_t io = -1, ol = 0;
       return ZRCrypt_Cipher_EncryptUpdate(c, g_in, &io, 16, g_out, &ol);
     }},
    {"update: length 0", 1002, 1008, [](CryptoCTX* c) { return enc_update(c, 0); }},
    {"update: partial block in CBC", 1002, 1008, [](CryptoCTX* c) { return enc_update(c, 20); }},
    {"decrypt update: partial block in CBC", 1002, 1008,
     [](CryptoCTX* c) {
       int32_t io = 0, ol = 0;
       return ZRCrypt_Cipher_DecryptUpdate(c, g_in, &io, 15, g_out, &ol);
     }},
    {"update: idle context", 1004, 1008,
     [](CryptoCTX* c) {
       ZRCrypt_Cipher_Final(c);
       return enc_update(c, 16);
     }},
    {"update: refused by the mode gate", 1003, 1008,
     [](CryptoCTX* c) {
       c->modeFlag = 0;
       c->algorithm = ZR_ALG_SEED;  // as if SEED were running
       return enc_update(c, 16);
     }},
    {"final: length 0 without padding", 1002, 1008,
     [](CryptoCTX* c) {
       int32_t io = 0, ol = 0;
       return ZRCrypt_Cipher_EncryptFinalUpdate(c, g_in, &io, 0, g_out, &ol);
     }},
    {"final: 5 bytes in CBC without padding", 1002, 1008,
     [](CryptoCTX* c) {
       int32_t io = 0, ol = 0;
       return ZRCrypt_Cipher_EncryptFinalUpdate(c, g_in, &io, 5, g_out, &ol);
     }},
    {"final decrypt: length 0", 1002, 1009,
     [](CryptoCTX* c) {
       int32_t io = 0, ol = 0;
       return ZRCrypt_Cipher_DecryptFinalUpdate(c, g_in, &io, 0, g_out, &ol);
     }},
    {"final decrypt: 17 bytes in CBC", 1002, 1009,
     [](CryptoCTX* c) {
       int32_t io = 0, ol = 0;
       return ZRCrypt_Cipher_DecryptFinalUpdate(c, g_in, &io, 17, g_out, &ol);
     }},
    {"final: null context", 1007, 1008, [](CryptoCTX*) { return ZRCrypt_Cipher_Final(nullptr); }},
    {"one-shot encrypt on AES", 1004, 1008,
     [](CryptoCTX* c) {
       int32_t n = 0;
       return ZRCrypt_Cipher_Encrypt(c, g_in, 16, g_out, &n);
     }},
    {"one-shot decrypt on AES", 1004, 1008,
     [](CryptoCTX* c) {
       int32_t n = 0;
       return ZRCrypt_Cipher_Decrypt(c, g_in, 16, g_out, &n);
     }},
    {"one-shot encrypt: length 0", 1002, 1009,
     [](CryptoCTX* c) {
       ZRCrypt_Cipher_Final(c);
       EXPECT_EQ(ZRCrypt_Cipher_Init(c, ZR_ALG_RC4, ZR_MODE_ECB, 0, kKey.data(), 16, nullptr, 0), 0);
       int32_t n = 0;
       return ZRCrypt_Cipher_Encrypt(c, g_in, 0, g_out, &n);
     }},
    {"one-shot decrypt: null output", 1002, 1009,
     [](CryptoCTX* c) {
       ZRCrypt_Cipher_Final(c);
       EXPECT_EQ(ZRCrypt_Cipher_Init(c, ZR_ALG_RC4, ZR_MODE_ECB, 0, kKey.data(), 16, nullptr, 0), 0);
       int32_t n = 0;
       return ZRCrypt_Cipher_Decrypt(c, g_in, 8, nullptr, &n);
     }},
};

// Every refusal answers its code, records it as the last error (except for a
// null context), sets the expected state, and writes nothing.
TEST(CipherEngine, Refusals) {
  for (const Refusal& r : kRefusals) {
    Ctx ctx;
    ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 16), 0);
    memset(g_out, 0xEE, sizeof g_out);
    EXPECT_EQ(r.call(ctx.get()), r.expect) << r.what;
    if (r.expect != 1007) {
      EXPECT_EQ(ZRCrypt_GetLastErrorCode(ctx.get()), r.expect) << r.what;
    } else {
      EXPECT_EQ(ZRCrypt_GetLastErrorCode(ctx.get()), 0) << r.what;
    }
    EXPECT_EQ(ctx->state, r.state_after) << r.what;
    for (unsigned char b : g_out) ASSERT_EQ(b, 0xEE) << r.what;
  }
}

// A refused init leaves a running operation as it was.
TEST(CipherEngine, RefusedInitKeepsTheRunningOperation) {
  const Bytes key = from_hex("2b7e151628aed2a6abf7158809cf4f3c"), iv = from_hex("000102030405060708090a0b0c0d0e0f");
  const Bytes pt = from_hex("6bc1bee22e409f96e93d7e117393172a");
  Ctx ctx;
  ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, ZR_MODE_CBC, 0, key.data(), 16, iv.data(), 16), 0);
  ctx->modeFlag = 0;
  EXPECT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_ARIA, ZR_MODE_ECB, 0, key.data(), 16, iv.data(), 16), 1003);
  EXPECT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, ZR_MODE_CBC, 0, key.data(), 20, iv.data(), 16), 1002);
  Bytes out(16);
  int32_t io = 0, ol = 0;
  ASSERT_EQ(ZRCrypt_Cipher_EncryptFinalUpdate(ctx.get(), pt.data(), &io, 16, out.data(), &ol), 0);
  EXPECT_EQ(to_hex(out), "7649abac8119b246cee98e9b12e9197d");
}

// With modeFlag 0 the gate refuses SEED and ARIA and admits AES.
TEST(CipherEngine, ModeGate) {
  Ctx ctx;
  ctx->modeFlag = 0;
  EXPECT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, ZR_MODE_ECB, 0, kKey.data(), 16, nullptr, 0), 0);
  ZRCrypt_Cipher_Final(ctx.get());
  EXPECT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_SEED, ZR_MODE_ECB, 0, kKey.data(), 16, nullptr, 0), 1003);
  EXPECT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_ARIA, ZR_MODE_ECB, 0, kKey.data(), 16, nullptr, 0), 1003);
  EXPECT_EQ(ctx->keySchedule, nullptr);
}

// A block function that fails makes the update fail: 1008 when encrypting,
// 1009 when decrypting, both with state 1009 and nothing on standard error;
// a failing final update also ends the operation.
TEST(CipherEngine, BlockFunctionFailure) {
  const ZRBlockFunction failing = [](const void*, const unsigned char*, int32_t, unsigned char*) -> int32_t {
    return -7;
  };
  struct Case {
    int32_t mode;
    bool decrypt;
    bool final;
    int32_t expect;
  };
  const Case cases[] = {
      {ZR_MODE_CBC, false, false, 1008}, {ZR_MODE_CBC, true, false, 1009}, {ZR_MODE_ECB, false, true, 1008},
      {ZR_MODE_ECB, true, true, 1009},   {ZR_MODE_CFB, true, false, 1009}, {ZR_MODE_OFB, false, true, 1008},
  };
  for (const Case& c : cases) {
    Ctx ctx;
    ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_SEED, c.mode, 0, kKey.data(), 16, kIv.data(), 16), 0);
    ctx->blockEncrypt = failing;
    ctx->blockDecrypt = failing;
    int32_t io = 0, ol = 0;
    testing::internal::CaptureStderr();
    int32_t rc;
    if (c.final) {
      rc = c.decrypt ? ZRCrypt_Cipher_DecryptFinalUpdate(ctx.get(), g_in, &io, 32, g_out, &ol)
                     : ZRCrypt_Cipher_EncryptFinalUpdate(ctx.get(), g_in, &io, 32, g_out, &ol);
    } else {
      rc = c.decrypt ? ZRCrypt_Cipher_DecryptUpdate(ctx.get(), g_in, &io, 32, g_out, &ol)
                     : ZRCrypt_Cipher_EncryptUpdate(ctx.get(), g_in, &io, 32, g_out, &ol);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.mode;
    EXPECT_EQ(rc, c.expect) << c.mode;
    EXPECT_EQ(ZRCrypt_GetLastErrorCode(ctx.get()), c.expect) << c.mode;
    EXPECT_EQ(ZRCrypt_CurrentState(ctx.get()), 1009) << c.mode;
    EXPECT_EQ(io, 0) << c.mode;
    EXPECT_EQ(ol, 0) << c.mode;
    EXPECT_EQ(ctx->keySchedule == nullptr, c.final) << c.mode;
  }
}

// Beyond init, the state gate guards the updates, the final updates and the
// one-shot encryption: in a refusing state each answers 1006, records it,
// writes nothing and leaves the operation running. ZRCrypt_Cipher_Final and
// the one-shot decryption are not gated; the decryption sets state 1008.
TEST(CipherEngine, StateGateOfTheOtherCalls) {
  struct Call {
    const char* what;
    bool rc4;
    int32_t (*run)(CryptoCTX* ctx);
  };
  const Call gated[] = {
      {"encrypt update", false,
       [](CryptoCTX* c) {
         int32_t io = 0, ol = 0;
         return ZRCrypt_Cipher_EncryptUpdate(c, g_in, &io, 16, g_out, &ol);
       }},
      {"decrypt update", false,
       [](CryptoCTX* c) {
         int32_t io = 0, ol = 0;
         return ZRCrypt_Cipher_DecryptUpdate(c, g_in, &io, 16, g_out, &ol);
       }},
      {"encrypt final update", false,
       [](CryptoCTX* c) {
         int32_t io = 0, ol = 0;
         return ZRCrypt_Cipher_EncryptFinalUpdate(c, g_in, &io, 16, g_out, &ol);
       }},
      {"decrypt final update", false,
       [](CryptoCTX* c) {
         int32_t io = 0, ol = 0;
         return ZRCrypt_Cipher_DecryptFinalUpdate(c, g_in, &io, 16, g_out, &ol);
       }},
      {"one-shot encryption", true,
       [](CryptoCTX* c) {
         int32_t n = 0;
         return ZRCrypt_Cipher_Encrypt(c, g_in, 16, g_out, &n);
       }},
  };
  struct StateCase {
    int32_t before;
    int32_t after;
  };
  for (const StateCase s : {StateCase{1001, 1001}, StateCase{1016, 1017}, StateCase{1017, 1017}}) {
    for (const Call& call : gated) {
      Ctx ctx;
      ASSERT_EQ(call.rc4 ? ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_RC4, ZR_MODE_ECB, 0, kKey.data(), 16, nullptr, 0)
                         : ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 16, kIv.data(), 16),
                0);
      ctx->state = s.before;
      memset(g_out, 0xEE, sizeof g_out);
      EXPECT_EQ(call.run(ctx.get()), 1006) << call.what << " in state " << s.before;
      EXPECT_EQ(ZRCrypt_GetLastErrorCode(ctx.get()), 1006) << call.what << " in state " << s.before;
      EXPECT_EQ(ctx->state, s.after) << call.what << " in state " << s.before;
      for (unsigned char b : g_out) ASSERT_EQ(b, 0xEE) << call.what << " in state " << s.before;
      EXPECT_EQ(ctx->algorithm, call.rc4 ? ZR_ALG_RC4 : ZR_ALG_AES) << call.what << " in state " << s.before;
      if (!call.rc4) {
        EXPECT_NE(ctx->keySchedule, nullptr) << call.what << " in state " << s.before;
      }
    }
    // Not gated.
    Ctx ctx;
    ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_RC4, ZR_MODE_ECB, 0, kKey.data(), 16, nullptr, 0), 0);
    int32_t n = 0;
    ASSERT_EQ(ZRCrypt_Cipher_Encrypt(ctx.get(), g_in, 16, g_out, &n), 0);
    const Bytes ct(g_out, g_out + 16);
    ctx->state = s.before;
    Bytes back(16, 0);
    EXPECT_EQ(ZRCrypt_Cipher_Decrypt(ctx.get(), ct.data(), 16, back.data(), &n), 0) << s.before;
    EXPECT_EQ(back, Bytes(g_in, g_in + 16)) << s.before;
    EXPECT_EQ(ctx->state, 1008) << s.before;
    ctx->state = s.before;
    EXPECT_EQ(ZRCrypt_Cipher_Final(ctx.get()), 0) << s.before;
    EXPECT_EQ(ctx->state, s.before) << s.before;
    EXPECT_EQ(ctx->algorithm, 0) << s.before;
  }
}

// A decryption update whose block function fails part-way hands out none of
// the bytes it had already decrypted.
TEST(CipherEngine, FailedDecryptionUpdateWipesItsOutput) {
  static int calls;
  const ZRBlockFunction second_fails = [](const void* s, const unsigned char* in, int32_t n,
                                          unsigned char* out) -> int32_t {
    return ++calls == 2 ? -1 : seed_dec_wrap(s, in, n, out);
  };
  for (int32_t mode : {ZR_MODE_CBC, ZR_MODE_ECB}) {
    Ctx ctx;
    ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_SEED, mode, 0, kKey.data(), 16, kIv.data(), 16), 0);
    ctx->blockDecrypt = second_fails;
    calls = 0;
    Bytes out(48, 0xEE);
    int32_t io = 0, ol = 0;
    EXPECT_EQ(ZRCrypt_Cipher_DecryptUpdate(ctx.get(), g_in, &io, 48, out.data(), &ol), 1009) << mode;
    EXPECT_EQ(calls, 2) << mode;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(16, 0)) << mode << ": first block handed out";
    EXPECT_EQ(io, 0) << mode;
    EXPECT_EQ(ol, 0) << mode;
  }
}

// ---- Wiping and ending -----------------------------------------------------------------

TEST(CipherEngine, FinalWipesAndEnds) {
  Ctx ctx;
  ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_ARIA, ZR_MODE_OFB, 1, kKey.data(), 32, kIv.data(), 16), 0);
  EXPECT_NE(ctx->keySchedule, nullptr);
  EXPECT_NE(ctx->modeState, nullptr);
  EXPECT_EQ(ZRCrypt_Cipher_Final(ctx.get()), 0);
  EXPECT_EQ(ZRCrypt_Cipher_Final(ctx.get()), 0);
  EXPECT_EQ(ctx->keySchedule, nullptr);
  EXPECT_EQ(ctx->modeState, nullptr);
  EXPECT_EQ(ctx->keyScheduleSize, 0);
  EXPECT_EQ(ctx->algorithm, 0);
  EXPECT_EQ(ctx->cipherMode, 0);
  EXPECT_EQ(ctx->padding, 0);
  EXPECT_EQ(ctx->keyLength, 0);
  EXPECT_EQ(ctx->ivLength, 0);
  EXPECT_EQ(Bytes(ctx->key, ctx->key + 32), Bytes(32, 0));
  EXPECT_EQ(Bytes(ctx->iv, ctx->iv + 32), Bytes(32, 0));
  EXPECT_EQ(ctx->state, 1008);
}

// An init over a running operation starts afresh: the new key alone counts.
TEST(CipherEngine, InitOverARunningOperation) {
  const Bytes key = from_hex("2b7e151628aed2a6abf7158809cf4f3c"), iv = from_hex("000102030405060708090a0b0c0d0e0f");
  const Bytes pt = from_hex("6bc1bee22e409f96e93d7e117393172a");
  Ctx ctx;
  ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, ZR_MODE_CBC, 0, kKey.data(), 32, kIv.data(), 16), 0);
  ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, ZR_MODE_CBC, 0, key.data(), 16, iv.data(), 16), 0);
  EXPECT_EQ(Bytes(ctx->key + 16, ctx->key + 32), Bytes(16, 0));
  Bytes out(16);
  int32_t io = 0, ol = 0;
  ASSERT_EQ(ZRCrypt_Cipher_EncryptFinalUpdate(ctx.get(), pt.data(), &io, 16, out.data(), &ol), 0);
  EXPECT_EQ(to_hex(out), "7649abac8119b246cee98e9b12e9197d");
}

// ---- Wycheproof AES-CBC with PKCS #5 padding ------------------------------------------

TEST(CipherEngine, WycheproofAesCbcPkcs5) {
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
      const std::string result = t["result"].asString();
      Ctx ctx;
      ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), ZR_ALG_AES, ZR_MODE_CBC, 1, key.data(),
                                    static_cast<int32_t>(key.size()), iv.data(), 16),
                0)
          << id;
      Bytes out;
      const int32_t rc = run(ctx.get(), true, ct, {}, out);
      if (result == "valid") {
        EXPECT_EQ(rc, 0) << id;
        EXPECT_EQ(to_hex(out), to_hex(msg)) << id;
        EXPECT_EQ(to_hex(crypt(ZR_ALG_AES, ZR_MODE_CBC, 1, key, iv, false, msg)), to_hex(ct)) << id;
        valid++;
      } else if (result == "invalid") {
        // A ciphertext that is not whole blocks is refused as an argument;
        // whole blocks with bad padding fail as a decryption.
        const bool whole_blocks = !ct.empty() && ct.size() % 16 == 0;
        EXPECT_EQ(rc, whole_blocks ? 1009 : 1002) << id;
        invalid++;
      }
    }
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}


// ---- The holder's block functions ----------------------------------------------------

// The engine calls the block functions that the context holds. A holder that
// puts its own there (here: ones that forward to the cipher's and count) has
// them called once per block, and the bytes are those of the cipher's own
// pair, which the engine may run many blocks at a time. Every cipher, mode and
// direction, over pieces that split blocks in CFB and OFB.
ZRBlockFunction g_real_encrypt = nullptr;
ZRBlockFunction g_real_decrypt = nullptr;
int g_encrypt_calls = 0;
int g_decrypt_calls = 0;

int32_t counting_encrypt(const void* s, const unsigned char* in, int32_t n, unsigned char* out) {
  g_encrypt_calls++;
  return g_real_encrypt(s, in, n, out);
}
int32_t counting_decrypt(const void* s, const unsigned char* in, int32_t n, unsigned char* out) {
  g_decrypt_calls++;
  return g_real_decrypt(s, in, n, out);
}

TEST(CipherEngine, HolderBlockFunctionsAgreeWithTheCipherPath) {
  struct Cipher {
    int32_t alg;
    int32_t key_length;
  };
  const Cipher ciphers[] = {{ZR_ALG_DES, 8},  {ZR_ALG_3DES, 24}, {ZR_ALG_AES, 16}, {ZR_ALG_AES, 24},
                            {ZR_ALG_AES, 32}, {ZR_ALG_SEED, 16}, {ZR_ALG_ARIA, 16}, {ZR_ALG_ARIA, 32},
                            {ZR_ALG_RC2, 5}};
  Bytes key(32), iv(16), data(8 * 16 + 16);
  for (size_t i = 0; i < key.size(); i++) key[i] = static_cast<unsigned char>(0x91 * i + 7);
  for (size_t i = 0; i < iv.size(); i++) iv[i] = static_cast<unsigned char>(0x35 * i + 1);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<unsigned char>(0x6D * i + 3);
  for (const Cipher& c : ciphers) {
    const int32_t b = getBlockSize(c.alg);
    const Bytes k(key.begin(), key.begin() + c.key_length);
    const Bytes in(data.begin(), data.begin() + 8 * b);  // eight blocks
    for (int32_t mode : {ZR_MODE_CBC, ZR_MODE_CFB, ZR_MODE_ECB, ZR_MODE_OFB}) {
      const bool block_mode = mode == ZR_MODE_CBC || mode == ZR_MODE_ECB;
      // Block modes take whole blocks per update; stream modes any split.
      const std::vector<int32_t> pieces = block_mode ? std::vector<int32_t>{3 * b, b, 2 * b}
                                                     : std::vector<int32_t>{3, 2 * b + 1, 5 * b - 7};
      for (bool decrypt : {false, true}) {
        const std::string what = std::to_string(c.alg) + "/" + std::to_string(c.key_length) + "/" +
                                 std::to_string(mode) + (decrypt ? " decrypt" : " encrypt");
        const Bytes expect = crypt(c.alg, mode, 0, k, iv, decrypt, in, pieces);
        Ctx ctx;
        ASSERT_EQ(ZRCrypt_Cipher_Init(ctx.get(), c.alg, mode, 0, k.data(), c.key_length, iv.data(), b), 0) << what;
        g_real_encrypt = ctx->blockEncrypt;
        g_real_decrypt = ctx->blockDecrypt;
        ctx->blockEncrypt = counting_encrypt;
        ctx->blockDecrypt = counting_decrypt;
        g_encrypt_calls = g_decrypt_calls = 0;
        Bytes got;
        ASSERT_EQ(run(ctx.get(), decrypt, in, pieces, got), 0) << what;
        EXPECT_EQ(to_hex(got), to_hex(expect)) << what;
        if (block_mode) {
          EXPECT_EQ(decrypt ? g_decrypt_calls : g_encrypt_calls, 8) << what;
          EXPECT_EQ(decrypt ? g_encrypt_calls : g_decrypt_calls, 0) << what;
        } else {
          // OFB's first keystream block was made at init; CFB makes one per
          // block. Both directions encrypt.
          EXPECT_EQ(g_encrypt_calls, mode == ZR_MODE_OFB ? 7 : 8) << what;
          EXPECT_EQ(g_decrypt_calls, 0) << what;
        }
      }
    }
  }
}

}  // namespace
