// Differential test against `openssl enc`: random keys, IVs and lengths for
// every cipher, mode and padding that OpenSSL has, our output split into
// random updates both ways. Our encryption must equal OpenSSL's byte for byte
// and our decryption must give the plaintext back.
//
// CIPHER_DIFF_CASES (a compile definition) sets the random cases per
// combination: one in the normal suite, more in the slow one.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "hex.h"
#include "process.h"
#include "zrcrypt/cipher.h"
#include "zrcrypt/module.h"

#ifndef CIPHER_DIFF_CASES
#define CIPHER_DIFF_CASES 1
#endif
#ifndef CIPHER_DIFF_SEED
#define CIPHER_DIFF_SEED 20261212u
#endif

namespace {

using morv_test::Bytes;
using morv_test::to_hex;

struct Variant {
  const char* openssl;  // name without the mode, e.g. "aes-128"; modes are appended as -cbc ...
  int32_t cipher;
  int32_t key_length;
  std::vector<int32_t> modes;
};

constexpr int32_t kAllModes[] = {ZR_MODE_CBC, ZR_MODE_CFB, ZR_MODE_ECB, ZR_MODE_OFB};

const Variant kVariants[] = {
    {"aes-128", ZR_ALG_AES, 16, {kAllModes, kAllModes + 4}},
    {"aes-192", ZR_ALG_AES, 24, {kAllModes, kAllModes + 4}},
    {"aes-256", ZR_ALG_AES, 32, {kAllModes, kAllModes + 4}},
    {"aria-128", ZR_ALG_ARIA, 16, {kAllModes, kAllModes + 4}},
    {"aria-192", ZR_ALG_ARIA, 24, {kAllModes, kAllModes + 4}},
    {"aria-256", ZR_ALG_ARIA, 32, {kAllModes, kAllModes + 4}},
    {"seed", ZR_ALG_SEED, 16, {kAllModes, kAllModes + 4}},
    {"des", ZR_ALG_DES, 8, {kAllModes, kAllModes + 4}},
    {"des-ede", ZR_ALG_3DES, 16, {kAllModes, kAllModes + 4}},
    {"des-ede3", ZR_ALG_3DES, 24, {kAllModes, kAllModes + 4}},
    {"rc2", ZR_ALG_RC2, 16, {kAllModes, kAllModes + 4}},
    {"rc2-64", ZR_ALG_RC2, 8, {ZR_MODE_CBC}},
    {"rc2-40", ZR_ALG_RC2, 5, {ZR_MODE_CBC}},
};

const char* mode_name(int32_t mode) {
  switch (mode) {
    case ZR_MODE_CBC: return "cbc";
    case ZR_MODE_CFB: return "cfb";
    case ZR_MODE_ECB: return "ecb";
    default: return "ofb";
  }
}

Bytes random_bytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<unsigned char>(rng());
  return b;
}

int32_t uniform(std::mt19937& rng, int32_t lo, int32_t hi) {
  return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

Bytes pkcs_pad(Bytes data, size_t block) {
  const size_t p = block - data.size() % block;
  data.insert(data.end(), p, static_cast<unsigned char>(p));
  return data;
}

// Where two byte strings first differ ("equal" when they do not), for
// failure messages that stay short.
std::string difference(const Bytes& got, const Bytes& want) {
  if (got == want) return "equal";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
  return "differ at byte " + std::to_string(i) + " (lengths " + std::to_string(got.size()) + ", " +
         std::to_string(want.size()) + ")";
}

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes openssl_enc(const std::string& name, const Bytes& key, const Bytes& iv, bool pad, const Bytes& pt) {
  std::vector<std::string> args = {"enc", "-" + name, "-e", "-K", to_hex(key), "-provider", "legacy",
                                   "-provider", "default"};
  if (!iv.empty()) {
    args.push_back("-iv");
    args.push_back(to_hex(iv));
  }
  if (!pad) args.push_back("-nopad");
  const std::string out = morv_test::openssl(args, as_string(pt));
  return Bytes(out.begin(), out.end());
}

// Random split of total bytes into update lengths, each a multiple of
// `grain`, leaving at least `final_min` bytes for the final update.
std::vector<int32_t> random_split(std::mt19937& rng, int32_t total, int32_t grain, int32_t final_min) {
  std::vector<int32_t> pieces;
  int32_t rest = total;
  const int32_t cap = uniform(rng, 1, 3) == 1 ? 4 : 400;  // many small pieces, or a few large ones
  while ((rest - final_min) / grain >= 1 && uniform(rng, 0, 9) < 8) {
    const int32_t units = uniform(rng, 1, std::min((rest - final_min) / grain, cap));
    pieces.push_back(units * grain);
    rest -= units * grain;
  }
  return pieces;
}

// One operation through the engine: init, the updates, the final update.
int32_t engine(int32_t cipher, int32_t mode, int32_t padding, const Bytes& key, const Bytes& iv, bool decrypt,
               const Bytes& in, const std::vector<int32_t>& pieces, Bytes& out) {
  CryptoCTX* ctx = nullptr;
  EXPECT_EQ(zr_crypt_int(&ctx), 0);
  int32_t rc = ZRCrypt_Cipher_Init(ctx, cipher, mode, padding, key.data(), static_cast<int32_t>(key.size()),
                                   iv.data(), static_cast<int32_t>(iv.size()));
  Bytes buffer = in;
  buffer.push_back(0);  // a valid pointer even for empty input
  out.assign(in.size() + 32, 0);
  int32_t in_off = 0, out_len = 0;
  for (size_t i = 0; rc == 0 && i < pieces.size(); i++) {
    rc = decrypt ? ZRCrypt_Cipher_DecryptUpdate(ctx, buffer.data(), &in_off, pieces[i], out.data(), &out_len)
                 : ZRCrypt_Cipher_EncryptUpdate(ctx, buffer.data(), &in_off, pieces[i], out.data(), &out_len);
  }
  const int32_t rest = static_cast<int32_t>(in.size()) - in_off;
  if (rc == 0) {
    rc = decrypt ? ZRCrypt_Cipher_DecryptFinalUpdate(ctx, buffer.data(), &in_off, rest, out.data(), &out_len)
                 : ZRCrypt_Cipher_EncryptFinalUpdate(ctx, buffer.data(), &in_off, rest, out.data(), &out_len);
  }
  if (rc == 0) {
    EXPECT_EQ(in_off, static_cast<int32_t>(in.size()));
    out.resize(static_cast<size_t>(out_len));
  }
  ZRCrypt_Final(&ctx);
  return rc;
}

TEST(CipherDifferential, BlockCiphersAgainstOpenssl) {
  std::mt19937 rng(CIPHER_DIFF_SEED);
  SCOPED_TRACE("seed " + std::to_string(CIPHER_DIFF_SEED));
  for (const Variant& v : kVariants) {
    for (int32_t mode : v.modes) {
      const int32_t b = getBlockSize(v.cipher);
      const bool block_mode = mode == ZR_MODE_CBC || mode == ZR_MODE_ECB;
      const std::string name = std::string(v.openssl) + "-" + mode_name(mode);
      for (int32_t padding = 0; padding <= 1; padding++) {
        for (int c = 0; c < CIPHER_DIFF_CASES; c++) {
          const Bytes key = random_bytes(rng, static_cast<size_t>(v.key_length));
          const Bytes iv = mode == ZR_MODE_ECB ? Bytes{} : random_bytes(rng, static_cast<size_t>(b));
          int32_t length = uniform(rng, 0, 5000);
          if (padding == 0 && block_mode) length = std::max(b, length - length % b);
          if (padding == 0 && length == 0) length = 1;
          const Bytes pt = random_bytes(rng, static_cast<size_t>(length));
          // OpenSSL pads in CBC and ECB only; in CFB and OFB our padding is
          // PKCS padding to the block applied before the mode.
          const Bytes expect = block_mode ? openssl_enc(name, key, iv, padding != 0, pt)
                                          : openssl_enc(name, key, iv, false, padding ? pkcs_pad(pt, b) : pt);
          const std::string what = name + " padding " + std::to_string(padding) + " length " +
                                   std::to_string(length) + " key " + to_hex(key);
          for (int split = 0; split < 3; split++) {
            const int32_t grain = block_mode ? b : 1;
            // Encryption: without padding the final update needs a byte (a block in CBC/ECB).
            const auto enc_pieces = random_split(rng, length, grain, padding ? 0 : grain);
            Bytes ct;
            ASSERT_EQ(engine(v.cipher, mode, padding, key, iv, false, pt, enc_pieces, ct), 0) << what;
            ASSERT_EQ(difference(ct, expect), "equal") << what << " split " << enc_pieces.size();
            // Decryption: with padding the final update holds the last block.
            const auto dec_pieces =
                random_split(rng, static_cast<int32_t>(expect.size()), grain, padding ? b : grain);
            Bytes back;
            ASSERT_EQ(engine(v.cipher, mode, padding, key, iv, true, expect, dec_pieces, back), 0) << what;
            ASSERT_EQ(difference(back, pt), "equal") << what << " split " << dec_pieces.size();
          }
        }
      }
    }
  }
}

TEST(CipherDifferential, Rc4AgainstOpenssl) {
  std::mt19937 rng(CIPHER_DIFF_SEED + 1);
  struct Rc4 {
    const char* name;
    int32_t key_length;
  };
  for (const Rc4& r : {Rc4{"rc4", 16}, Rc4{"rc4-40", 5}}) {
    for (int32_t padding = 0; padding <= 1; padding++) {
      for (int c = 0; c < CIPHER_DIFF_CASES; c++) {
        const Bytes key = random_bytes(rng, static_cast<size_t>(r.key_length));
        const Bytes pt = random_bytes(rng, static_cast<size_t>(uniform(rng, 1, 5000)));
        const Bytes expect = openssl_enc(r.name, key, {}, false, padding ? pkcs_pad(pt, 8) : pt);
        CryptoCTX* ctx = nullptr;
        ASSERT_EQ(zr_crypt_int(&ctx), 0);
        ASSERT_EQ(ZRCrypt_Cipher_Init(ctx, ZR_ALG_RC4, ZR_MODE_ECB, padding, key.data(), r.key_length, nullptr, 0), 0);
        Bytes out(pt.size() + 8);
        int32_t n = 0;
        ASSERT_EQ(ZRCrypt_Cipher_Encrypt(ctx, pt.data(), static_cast<int32_t>(pt.size()), out.data(), &n), 0);
        out.resize(static_cast<size_t>(n));
        EXPECT_EQ(difference(out, expect), "equal") << r.name << " padding " << padding;
        Bytes back(out.size());
        ASSERT_EQ(ZRCrypt_Cipher_Decrypt(ctx, out.data(), n, back.data(), &n), 0);
        back.resize(static_cast<size_t>(n));
        EXPECT_EQ(difference(back, pt), "equal") << r.name << " padding " << padding;
        ZRCrypt_Final(&ctx);
      }
    }
  }
}

}  // namespace
