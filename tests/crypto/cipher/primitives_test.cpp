// Known-answer tests of the block ciphers and RC4, and the properties of
// their key set-ups and block functions.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "hex.h"
#include "kat_file.h"
#include "zrcrypt/block.h"

namespace {

using morv_test::Bytes;
using morv_test::for_each_kat;
using morv_test::from_hex;
using morv_test::KatRecord;
using morv_test::to_hex;

// ---- AES ---------------------------------------------------------------------

TEST(Aes, Fips197Vectors) {
  for_each_kat("crypto/aes/fips197.txt", {"Key", "Plaintext", "Ciphertext"}, {}, [](const KatRecord& r) {
    const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
    zr_aes_context enc{}, dec{};
    ASSERT_EQ(zr_aes_setkey_enc(&enc, key.data(), static_cast<int32_t>(key.size() * 8)), 0) << r.where();
    ASSERT_EQ(zr_aes_setkey_dec(&dec, key.data(), static_cast<int32_t>(key.size() * 8)), 0) << r.where();
    EXPECT_EQ(enc.nr, static_cast<int32_t>(key.size() / 4 + 6)) << r.where();
    unsigned char out[16];
    zr_aes_crypt_ecb(&enc, 1, pt.data(), out);
    EXPECT_EQ(to_hex(out, 16), to_hex(ct)) << r.where();
    zr_aes_crypt_ecb(&dec, 0, ct.data(), out);
    EXPECT_EQ(to_hex(out, 16), to_hex(pt)) << r.where();
  });
}

TEST(Aes, RefusesOtherKeySizesAndLeavesTheRecord) {
  const Bytes key(32, 0x5A);
  for (int bits : {0, 64, 127, 129, 160, 255, 257, 512, -128}) {
    zr_aes_context ctx;
    memset(&ctx, 0xA5, sizeof ctx);
    zr_aes_context before = ctx;
    EXPECT_EQ(zr_aes_setkey_enc(&ctx, key.data(), bits), -2048) << bits;
    EXPECT_EQ(zr_aes_setkey_dec(&ctx, key.data(), bits), -2048) << bits;
    EXPECT_EQ(memcmp(&ctx, &before, sizeof ctx), 0) << bits;
  }
}

// ---- ARIA --------------------------------------------------------------------

TEST(Aria, Rfc5794Vectors) {
  for_each_kat("crypto/aria/rfc5794.txt", {"Key", "Plaintext", "Ciphertext", "Rounds"}, {},
               [](const KatRecord& r) {
                 const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
                 const int bits = static_cast<int>(key.size() * 8);
                 uint32_t erk[68], drk[68];
                 const int rounds = std::stoi(r.text("Rounds"));
                 EXPECT_EQ(EncKeySetup(key.data(), erk, bits), rounds) << r.where();
                 EXPECT_EQ(DecKeySetup(key.data(), drk, bits), rounds) << r.where();
                 unsigned char out[16];
                 Crypt(pt.data(), rounds, erk, out);
                 EXPECT_EQ(to_hex(out, 16), to_hex(ct)) << r.where();
                 Crypt(ct.data(), rounds, drk, out);
                 EXPECT_EQ(to_hex(out, 16), to_hex(pt)) << r.where();
               });
}

TEST(Aria, OtherKeySizesGetNoRounds) {
  const Bytes key(32, 1);
  uint32_t rk[68];
  memset(rk, 0xEE, sizeof rk);
  for (int bits : {0, 64, 100, 160, 255, 320}) {
    EXPECT_EQ(EncKeySetup(key.data(), rk, bits), 0) << bits;
    EXPECT_EQ(DecKeySetup(key.data(), rk, bits), 0) << bits;
  }
  for (uint32_t w : rk) ASSERT_EQ(w, 0xEEEEEEEEu);
}

// The ECB functions over 3 blocks and a partial rest, against block-wise Crypt.
TEST(Aria, EcbFunctionsRunBlockByBlock) {
  const Bytes key = from_hex("000102030405060708090a0b0c0d0e0f");
  uint32_t erk[68], drk[68];
  const int rounds = EncKeySetup(key.data(), erk, 128);
  DecKeySetup(key.data(), drk, 128);
  Bytes pt(53);
  for (size_t i = 0; i < pt.size(); i++) pt[i] = static_cast<unsigned char>(i * 7 + 3);
  Bytes ct(64, 0);
  aria_ECB_Encrypt(pt.data(), ct.data(), erk, static_cast<int64_t>(pt.size()), rounds);
  for (size_t off = 0; off < 64; off += 16) {
    unsigned char block[16] = {0}, expect[16];
    memcpy(block, pt.data() + off, std::min<size_t>(16, pt.size() - off));
    Crypt(block, rounds, erk, expect);
    EXPECT_EQ(to_hex(ct.data() + off, 16), to_hex(expect, 16)) << off;
  }
  Bytes back(53, 0);
  aria_ECB_Decrypt(ct.data(), back.data(), drk, 53, rounds);
  EXPECT_EQ(to_hex(Bytes(back.begin(), back.begin() + 48)), to_hex(Bytes(pt.begin(), pt.begin() + 48)));
  EXPECT_EQ(to_hex(Bytes(back.begin() + 48, back.end())), to_hex(Bytes(pt.begin() + 48, pt.end())));
}

// ---- SEED --------------------------------------------------------------------

TEST(Seed, Rfc4269Vectors) {
  for_each_kat("crypto/seed/rfc4269.txt", {"Key", "Plaintext", "Ciphertext"}, {}, [](const KatRecord& r) {
    const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
    uint32_t rk[ZR_SEED_ROUND_KEY_WORDS];
    seed_GenerateRoundKey(rk, key.data());
    unsigned char block[16];
    memcpy(block, pt.data(), 16);
    seed_Encrypt(rk, block);
    EXPECT_EQ(to_hex(block, 16), to_hex(ct)) << r.where();
    seed_Decrypt(rk, block);
    EXPECT_EQ(to_hex(block, 16), to_hex(pt)) << r.where();
    // The ECB functions over the block twice.
    Bytes two = pt;
    two.insert(two.end(), pt.begin(), pt.end());
    Bytes out(32);
    seed_ECB_Encrypt(rk, out.data(), two.data(), 32);
    EXPECT_EQ(to_hex(out), to_hex(ct) + to_hex(ct)) << r.where();
    seed_ECB_Decrypt(rk, out.data(), out.data(), 32);
    EXPECT_EQ(to_hex(out), to_hex(two)) << r.where();
  });
}

TEST(Seed, EcbPartialRest) {
  uint32_t rk[ZR_SEED_ROUND_KEY_WORDS];
  const Bytes key = from_hex("28dbc3bc49ffd87dcfa509b11d422be7");
  seed_GenerateRoundKey(rk, key.data());
  const Bytes pt = from_hex("b41e6be2eba84a148e2eed84593c5ec7aabbccdd");
  Bytes ct(32, 0);
  seed_ECB_Encrypt(rk, ct.data(), pt.data(), 20);
  unsigned char rest[16] = {0xaa, 0xbb, 0xcc, 0xdd};
  seed_Encrypt(rk, rest);
  EXPECT_EQ(to_hex(ct.data() + 16, 16), to_hex(rest, 16));
  Bytes back(20, 0);
  seed_ECB_Decrypt(rk, back.data(), ct.data(), 20);
  EXPECT_EQ(to_hex(back), to_hex(pt));
}

// ---- DES and triple DES -----------------------------------------------------------

TEST(Des, Sp80020KnownAnswers) {
  int count = 0;
  for_each_kat("crypto/des/sp800_20.txt", {"Key", "Plaintext", "Ciphertext"}, {}, [&](const KatRecord& r) {
    const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
    zr_des_context enc, dec;
    EXPECT_EQ(zr_des_setkey_enc(&enc, key.data()), 0);
    EXPECT_EQ(zr_des_setkey_dec(&dec, key.data()), 0);
    unsigned char out[8];
    zr_des_crypt_ecb(&enc, pt.data(), out);
    EXPECT_EQ(to_hex(out, 8), to_hex(ct)) << r.where();
    zr_des_crypt_ecb(&dec, ct.data(), out);
    EXPECT_EQ(to_hex(out, 8), to_hex(pt)) << r.where();
    count++;
  });
  EXPECT_EQ(count, 64 + 56 + 19);
}

TEST(Des, TripleDesVectors) {
  for_each_kat("crypto/des/sp800_67.txt", {"Key", "Plaintext", "Ciphertext"}, {}, [](const KatRecord& r) {
    const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
    zr_des3_context enc, dec;
    zr_des3_set3key_enc(&enc, key.data());
    zr_des3_set3key_dec(&dec, key.data());
    Bytes out(pt.size()), back(pt.size());
    for (size_t i = 0; i < pt.size(); i += 8) {
      zr_des3_crypt_ecb(&enc, pt.data() + i, out.data() + i);
      zr_des3_crypt_ecb(&dec, out.data() + i, back.data() + i);
    }
    EXPECT_EQ(to_hex(out), to_hex(ct)) << r.where();
    EXPECT_EQ(to_hex(back), to_hex(pt)) << r.where();
  });
}

// Two-key triple DES is three-key triple DES with K3 = K1, in both forms.
TEST(Des, TwoKeyFormsUseTheFirstKeyTwice) {
  const Bytes k2 = from_hex("0123456789abcdef23456789abcdef01");
  Bytes k3 = k2;
  k3.insert(k3.end(), k2.begin(), k2.begin() + 8);
  zr_des3_context a, b, c, d;
  zr_des3_set2key_enc(&a, k2.data());
  zr_des3_set3key_enc(&b, k3.data());
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
  zr_des3_set2key_dec(&c, k2.data());
  zr_des3_set3key_dec(&d, k3.data());
  EXPECT_EQ(memcmp(&c, &d, sizeof c), 0);
  uint64_t esk[96], dsk[96];
  zr_des3_set2key(esk, dsk, k2.data());
  EXPECT_EQ(memcmp(esk, a.sk, sizeof esk), 0);
  EXPECT_EQ(memcmp(dsk, c.sk, sizeof dsk), 0);
  uint64_t sk[32];
  zr_des_setkey(sk, k2.data());
  EXPECT_EQ(memcmp(sk, a.sk, sizeof sk), 0);
}

TEST(Des, ParityAndWeakKeys) {
  struct Case {
    const char* key;
    int weak;    // zr_des_key_check_weak
    int parity;  // zr_des_key_check_key_parity
  };
  const Case cases[] = {
      {"0101010101010101", 0, 0}, {"fefefefefefefefe", 0, 0}, {"e0e0e0e0f1f1f1f1", 0, 0},
      {"1f1f1f1f0e0e0e0e", 0, 0}, {"011f011f010e010e", 0, 0}, {"fee0fee0fef1fef1", 0, 0},
      {"133457799bbcdff1", 1, 0}, {"0000000000000000", 1, 1}, {"0101010101010100", 1, 1},
  };
  for (const Case& c : cases) {
    const Bytes key = from_hex(c.key);
    EXPECT_EQ(zr_des_key_check_weak(key.data()), c.weak) << c.key;
    EXPECT_EQ(zr_des_key_check_key_parity(key.data()), c.parity) << c.key;
  }
  Bytes key = from_hex("0000000000000000");
  zr_des_key_set_parity(key.data());
  EXPECT_EQ(to_hex(key), "0101010101010101");
  key = from_hex("123456789abcdef0");
  zr_des_key_set_parity(key.data());
  EXPECT_EQ(to_hex(key), "133457799bbcdff1");
  EXPECT_EQ(zr_des_key_check_key_parity(key.data()), 0);
}

// ---- RC2 ---------------------------------------------------------------------

TEST(Rc2, Rfc2268Vectors) {
  for_each_kat("crypto/rc2/rfc2268.txt", {"Key", "EffectiveBits", "Plaintext", "Ciphertext"}, {},
               [](const KatRecord& r) {
                 const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
                 zr_rc2_key k;
                 RC2_set_key(&k, static_cast<int32_t>(key.size()), key.data(), std::stoi(r.text("EffectiveBits")));
                 unsigned char out[8];
                 RC2_ecb_encrypt(pt.data(), out, &k, 1);
                 EXPECT_EQ(to_hex(out, 8), to_hex(ct)) << r.where();
                 RC2_ecb_encrypt(ct.data(), out, &k, 0);
                 EXPECT_EQ(to_hex(out, 8), to_hex(pt)) << r.where();
               });
}

TEST(Rc2, LimitsOfKeyLengthAndEffectiveBits) {
  Bytes key(200);
  for (size_t i = 0; i < key.size(); i++) key[i] = static_cast<unsigned char>(i * 31 + 5);
  zr_rc2_key a, b;
  RC2_set_key(&a, 200, key.data(), 1024);
  RC2_set_key(&b, 128, key.data(), 1024);
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
  RC2_set_key(&a, 16, key.data(), 0);
  RC2_set_key(&b, 16, key.data(), 1024);
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
  RC2_set_key(&a, 16, key.data(), 5000);
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
  RC2_set_key(&a, 16, key.data(), 128);
  EXPECT_NE(memcmp(&a, &b, sizeof a), 0);
  for (uint32_t w : a.data) ASSERT_LE(w, 0xFFFFu);
}

// ---- RC4 ---------------------------------------------------------------------

TEST(Rc4, VectorsInOneCallAndInPieces) {
  for_each_kat("crypto/rc4/rc4.txt", {"Key", "Plaintext", "Ciphertext"}, {}, [](const KatRecord& r) {
    const Bytes key = r.hex("Key"), pt = r.hex("Plaintext"), ct = r.hex("Ciphertext");
    zr_rc4_state s;
    rc4_KeySchedule(&s, key.data(), static_cast<int32_t>(key.size()));
    Bytes out(pt.size());
    rc4_Encrypt(&s, out.data(), pt.data(), static_cast<uint32_t>(pt.size()));
    EXPECT_EQ(to_hex(out), to_hex(ct)) << r.where();
    // Pieces of 5 bytes and the rest continue one keystream; decryption in place.
    rc4_KeySchedule(&s, key.data(), static_cast<int32_t>(key.size()));
    Bytes io = ct;
    rc4_Decrypt(&s, io.data(), io.data(), 5);
    rc4_Decrypt(&s, io.data() + 5, io.data() + 5, static_cast<uint32_t>(io.size() - 5));
    EXPECT_EQ(to_hex(io), to_hex(pt)) << r.where();
  });
}

// ---- Block functions -------------------------------------------------------------

struct Family {
  const char* name;
  int block;
  size_t schedule_size;
  void (*setup)(void* schedule);
  const zr_block_functions* functions;
  // One block with the engine's schedule, for comparison: direction 1 / 0.
  void (*one)(const void* schedule, int encrypt, const unsigned char* in, unsigned char* out);
};

const Bytes kKey32 = from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

const Family kFamilies[] = {
    {"AES", 16, 2 * sizeof(zr_aes_context),
     [](void* s) {
       auto* c = static_cast<zr_aes_context*>(s);
       zr_aes_setkey_enc(&c[0], kKey32.data(), 256);
       zr_aes_setkey_dec(&c[1], kKey32.data(), 256);
     },
     &aes_function,
     [](const void* s, int e, const unsigned char* in, unsigned char* out) {
       zr_aes_crypt_ecb(static_cast<const zr_aes_context*>(s) + (e ? 0 : 1), e, in, out);
     }},
    {"ARIA", 16, 2 * sizeof(zr_aria_schedule),
     [](void* s) {
       auto* c = static_cast<zr_aria_schedule*>(s);
       c[0].rounds = static_cast<uint32_t>(EncKeySetup(kKey32.data(), c[0].rk, 192));
       c[1].rounds = static_cast<uint32_t>(DecKeySetup(kKey32.data(), c[1].rk, 192));
     },
     &aria_function,
     [](const void* s, int e, const unsigned char* in, unsigned char* out) {
       const auto* c = static_cast<const zr_aria_schedule*>(s) + (e ? 0 : 1);
       Crypt(in, static_cast<int32_t>(c->rounds), c->rk, out);
     }},
    {"SEED", 16, 32 * sizeof(uint32_t), [](void* s) { seed_GenerateRoundKey(static_cast<uint32_t*>(s), kKey32.data()); },
     &seed_function,
     [](const void* s, int e, const unsigned char* in, unsigned char* out) {
       memcpy(out, in, 16);
       if (e) {
         seed_Encrypt(static_cast<const uint32_t*>(s), out);
       } else {
         seed_Decrypt(static_cast<const uint32_t*>(s), out);
       }
     }},
    {"DES", 8, 2 * sizeof(zr_des_context),
     [](void* s) {
       auto* c = static_cast<zr_des_context*>(s);
       zr_des_setkey_enc(&c[0], kKey32.data());
       zr_des_setkey_dec(&c[1], kKey32.data());
     },
     &des_function,
     [](const void* s, int e, const unsigned char* in, unsigned char* out) {
       zr_des_crypt_ecb(static_cast<const zr_des_context*>(s) + (e ? 0 : 1), in, out);
     }},
    {"3DES", 8, 2 * sizeof(zr_des3_context),
     [](void* s) {
       auto* c = static_cast<zr_des3_context*>(s);
       zr_des3_set3key_enc(&c[0], kKey32.data());
       zr_des3_set3key_dec(&c[1], kKey32.data());
     },
     &tdes_function,
     [](const void* s, int e, const unsigned char* in, unsigned char* out) {
       zr_des3_crypt_ecb(static_cast<const zr_des3_context*>(s) + (e ? 0 : 1), in, out);
     }},
    {"RC2", 8, sizeof(zr_rc2_key),
     [](void* s) { RC2_set_key(static_cast<zr_rc2_key*>(s), 16, kKey32.data(), 128); }, &rc2_function,
     [](const void* s, int e, const unsigned char* in, unsigned char* out) {
       RC2_ecb_encrypt(in, out, static_cast<const zr_rc2_key*>(s), e);
     }},
};

// For n = 1 .. 64 the block function equals one block of the zero-filled
// input, cut to n bytes (zero past the block), in both directions and in place.
TEST(BlockFunctions, PartialBlocksAreZeroFilledAndCut) {
  for (const Family& f : kFamilies) {
    std::vector<unsigned char> schedule(f.schedule_size);
    f.setup(schedule.data());
    unsigned char in[64];
    for (int i = 0; i < 64; i++) in[i] = static_cast<unsigned char>(0xC3 ^ (i * 13));
    for (int encrypt = 0; encrypt < 2; encrypt++) {
      const ZRBlockFunction fn = encrypt ? f.functions->encrypt : f.functions->decrypt;
      for (int n = 1; n <= 64; n++) {
        unsigned char block[16] = {0}, full[64] = {0};
        memcpy(block, in, static_cast<size_t>(std::min(n, f.block)));
        f.one(schedule.data(), encrypt, block, full);
        unsigned char out[64];
        memset(out, 0x77, sizeof out);
        ASSERT_EQ(fn(schedule.data(), in, n, out), 0) << f.name << " n=" << n;
        EXPECT_EQ(to_hex(out, static_cast<size_t>(n)), to_hex(full, static_cast<size_t>(n)))
            << f.name << " encrypt=" << encrypt << " n=" << n;
        if (n < 64) {
          EXPECT_EQ(out[n], 0x77) << f.name << " wrote past n=" << n;
        }
        unsigned char io[64];
        memcpy(io, in, 64);
        ASSERT_EQ(fn(schedule.data(), io, n, io), 0);
        EXPECT_EQ(to_hex(io, static_cast<size_t>(n)), to_hex(full, static_cast<size_t>(n))) << f.name << " in place";
      }
      unsigned char out[80];
      EXPECT_EQ(fn(schedule.data(), in, 0, out), -1) << f.name;
      EXPECT_EQ(fn(schedule.data(), in, 65, out), -1) << f.name;
      EXPECT_EQ(fn(schedule.data(), in, -3, out), -1) << f.name;
    }
  }
}

}  // namespace
