// RSA: the key record, public and private operations, PKCS #1 v1.5, OAEP and
// PSS (RFC 8017), key generation, and the one-call operations on DER keys.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/guard.h"
#include "bn/internal.h"
#include "digest/digest.h"
#include "drbg/internal.h"
#include "rsa/internal.h"
#include "common/ct.h"
#include "zrcrypt/drbg.h"
#include "zrcrypt/secure.h"

namespace {

using crypto::SecureVector;
using Bytes = SecureVector<unsigned char>;

// Owning big integer for temporaries (wiped when released).
struct Num {
  zrbn_t v;
  Num() { zrbn_init(&v, nullptr); }
  ~Num() { zrbn_free(&v, nullptr); }
  Num(const Num&) = delete;
  Num& operator=(const Num&) = delete;
  zrbn_t* operator&() { return &v; }
};

// ---- Hashes ------------------------------------------------------------------

using crypto::detail::Digest;
using crypto::detail::DigestRun;

// The digest of a padding's hash number: HAS-160, SHA-1, SHA-256, SHA-384 or
// SHA-512 (101, 102, 104-106); null for any other number.
const Digest* padding_digest(int32_t id) {
  switch (id) {
    case 101: case 102: case 104: case 105: case 106: return crypto::detail::digest_by_number(id);
    default: return nullptr;
  }
}

// ---- Tables ------------------------------------------------------------------

struct DigestInfo {
  int32_t code;
  int32_t hash_len;
  unsigned char prefix[19];
  int32_t prefix_len;
};

const DigestInfo kDigestInfos[] = {
    {2, 16, {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10}, 18},
    {3, 16, {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10}, 18},
    {4, 16, {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10}, 18},
    {5, 20, {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14}, 15},
    {11, 32, {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20}, 19},
    {12, 48, {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30}, 19},
    {13, 64, {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40}, 19},
    {14, 28, {0x30, 0x2D, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1C}, 19},
};

const DigestInfo* digest_info(int32_t code) {
  for (const auto& d : kDigestInfos) {
    if (d.code == code) return &d;
  }
  return nullptr;
}

struct Scheme {
  int32_t scheme;
  int32_t sha_size;  // 20 for SHA-1, else the SHA-2 size
  int32_t padding;
  int32_t hash_id;
  int32_t code;
};

const Scheme kSchemes[] = {
    {201, 20, 0, 102, 5},  {203, 32, 0, 104, 11}, {204, 48, 0, 105, 12}, {205, 64, 0, 106, 13},
    {206, 20, 1, 102, 5},  {207, 20, 1, 102, 5},  {209, 32, 1, 104, 11},
};

const Scheme* scheme_of(int32_t scheme) {
  for (const auto& s : kSchemes) {
    if (s.scheme == scheme) return &s;
  }
  return nullptr;
}

int32_t digest_of(const Scheme* s, const unsigned char* data, int32_t len, unsigned char* out) {
  const Digest* d = padding_digest(s->hash_id);
  if (d == nullptr || len < 0) return -1;
  crypto::detail::digest_once(*d, out, data, static_cast<size_t>(len));
  return 0;
}

// ---- Blinding ---------------------------------------------------------------
// Base blinding of the private operation: the input is multiplied by r^e and
// the result by r^-1. The pair for the most recent modulus is kept and
// renewed by squaring (r -> r^2) on every use, and drawn afresh every
// kBlindingUses uses or when the modulus changes.

constexpr int kBlindingUses = 32;

struct Blinding {
  zrbn_t N, E, Vi, Vf;
  int uses;
  bool valid;
};

Blinding g_blinding = {{1, 0, nullptr}, {1, 0, nullptr}, {1, 0, nullptr}, {1, 0, nullptr}, 0, false};

int32_t mul_mod(zrbn_t* X, const zrbn_t* A, const zrbn_t* B, const zrbn_t* N) {
  Num t;
  int32_t rc = zrbn_mul_zrbn(&t, A, B);
  if (rc == 0) rc = zrbn_mod_zrbn(X, &t.v, N);
  return rc;
}

int32_t blinding_pair(zr_rsa_context* ctx, zrbn_t* Vi, zrbn_t* Vf) {
  Blinding& b = g_blinding;
  int32_t rc = 0;
  if (!b.valid || b.uses >= kBlindingUses || zrbn_cmp_zrbn(&b.N, &ctx->N) != 0 ||
      zrbn_cmp_zrbn(&b.E, &ctx->E) != 0) {
    b.valid = false;
    // The pair derives from the generator's output and goes with its state.
    static crypto::drbg::ReleaseHook release_with_drbg{crypto::rsa::wipe_blinding};
    crypto::drbg::add_release_hook(release_with_drbg);
    Num r;
    for (int attempt = 0; attempt < 16; ++attempt) {
      rc = zrbn_fill_drbg_random(&r, crypto::bn::used_limbs(&ctx->N));
      if (rc == 0) rc = zrbn_mod_zrbn(&r, &r.v, &ctx->N);
      if (rc != 0) break;
      if (zrbn_cmp_int(&r.v, 1) <= 0) continue;
      rc = zrbn_inv_mod(&b.Vf, &r.v, &ctx->N);
      if (rc == ZRBN_ERR_NOT_ACCEPTABLE) continue;
      if (rc == 0) rc = zrbn_exp_mod(&b.Vi, &r.v, &ctx->E, &ctx->N, &ctx->RN);
      if (rc == 0) rc = zrbn_copy(&b.N, &ctx->N);
      if (rc == 0) rc = zrbn_copy(&b.E, &ctx->E);
      if (rc != 0) break;
      b.valid = true;
      b.uses = 0;
      break;
    }
    if (!b.valid) {
      // A draw that failed half way leaves no part of a pair behind.
      crypto::rsa::wipe_blinding();
      return rc != 0 ? rc : ZRBN_ERR_NOT_ACCEPTABLE;
    }
  } else {
    rc = mul_mod(&b.Vi, &b.Vi, &b.Vi, &ctx->N);
    if (rc == 0) rc = mul_mod(&b.Vf, &b.Vf, &b.Vf, &ctx->N);
    if (rc != 0) {
      crypto::rsa::wipe_blinding();
      return rc;
    }
  }
  b.uses += 1;
  rc = zrbn_copy(Vi, &b.Vi);
  if (rc == 0) rc = zrbn_copy(Vf, &b.Vf);
  return rc;
}

// ---- Key loading for the one-call operations --------------------------------

// The modulus is odd, of 128 to 4096 bits, and its byte length (taken from
// its INTEGER) is that of its bits: extra leading zero bytes would make the
// blocks longer than the modulus.
bool size_served(const zr_rsa_context* ctx) {
  int32_t bits = zrbn_msb(&ctx->N);
  return bits >= 128 && bits <= 8 * ZR_RSA_MAX_BYTES && ctx->len == (bits + 7) / 8 &&
         (ctx->N.p[0] & 1) == 1;
}

int32_t load_key(zr_rsa_context* ctx, bool priv, const unsigned char* key, int32_t keylen) {
  if (key == nullptr || keylen < 1) return ZR_RSA_ERR_BAD_INPUT;
  int32_t rc = priv ? zr_rsa_get_prikey(ctx, key, keylen) : zr_rsa_get_pubkey(ctx, key, keylen);
  if (rc != 0) return ZR_RSA_ERR_GENERIC;
  if (!size_served(ctx) || zrbn_cmp_int(&ctx->E, 1) <= 0) return ZR_RSA_ERR_BAD_INPUT;
  if (priv) {
    const zrbn_t* need[] = {&ctx->P, &ctx->Q, &ctx->DP, &ctx->DQ, &ctx->QP};
    for (const zrbn_t* x : need) {
      if (zrbn_cmp_int(x, 0) <= 0) return ZR_RSA_ERR_BAD_INPUT;
    }
    if ((ctx->P.p[0] & 1) == 0 || (ctx->Q.p[0] & 1) == 0) return ZR_RSA_ERR_BAD_INPUT;
  }
  return 0;
}

// Non-zero random bytes for the type 2 padding.
int32_t nonzero_random(unsigned char* out, int32_t n) {
  Bytes batch(static_cast<size_t>(3 * n));
  int32_t filled = 0;
  while (filled < n) {
    if (_ZRCrypt_DRBG_GenRandom(batch.data(), 3 * n) != 0) return ZR_RSA_ERR_RNG;
    for (int32_t i = 0; i < 3 * n && filled < n; ++i) {
      if (batch[static_cast<size_t>(i)] != 0) out[filled++] = batch[static_cast<size_t>(i)];
    }
  }
  return 0;
}

int32_t apply(zr_rsa_context* ctx, int32_t mode, const unsigned char* in, unsigned char* out) {
  return mode == ZR_RSA_PRIVATE ? zr_rsa_private(ctx, in, out) : zr_rsa_public(ctx, in, out);
}

}  // namespace

namespace crypto::rsa {

int32_t md_size(int32_t id) {
  const Digest* d = padding_digest(id);
  return d != nullptr ? static_cast<int32_t>(d->output_size) : -1;
}

int32_t md(int32_t id, const unsigned char* data, int32_t len, unsigned char* out) {
  const Digest* d = padding_digest(id);
  if (d == nullptr) return -1;
  crypto::detail::digest_once(*d, out, data, len > 0 ? static_cast<size_t>(len) : 0);
  return 0;
}

int32_t mgf_mask(unsigned char* dst, int32_t dlen, const unsigned char* src, int32_t slen,
                 int32_t id) {
  const Digest* d = padding_digest(id);
  if (d == nullptr) return -1;
  const int32_t hlen = static_cast<int32_t>(d->output_size);
  unsigned char mask[crypto::detail::kMaxDigestSize];
  crypto::WipeOnExit wipe_mask(mask);
  DigestRun run(*d);
  uint32_t counter = 0;
  for (int32_t done = 0; done < dlen; ++counter) {
    unsigned char c[4] = {static_cast<unsigned char>(counter >> 24),
                          static_cast<unsigned char>(counter >> 16),
                          static_cast<unsigned char>(counter >> 8), static_cast<unsigned char>(counter)};
    if (slen > 0) run.update(src, static_cast<size_t>(slen));
    run.update(c, 4);
    run.final(mask);
    for (int32_t i = 0; i < hlen && done < dlen; ++i) dst[done++] ^= mask[i];
  }
  return 0;
}

void wipe_blinding() {
  zrbn_free(&g_blinding.N, &g_blinding.E, &g_blinding.Vi, &g_blinding.Vf, nullptr);
  g_blinding.uses = 0;
  g_blinding.valid = false;
}

}  // namespace crypto::rsa

using crypto::rsa::md_size;
using crypto::rsa::mgf_mask;

extern "C" {

MORV_EXPORT int32_t zr_rsa_init(zr_rsa_context* ctx, int32_t padding, int32_t hash_id) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_RSA_ERR_BAD_INPUT;
    std::memset(ctx, 0, sizeof *ctx);
    zrbn_init(&ctx->N, &ctx->E, &ctx->D, &ctx->P, &ctx->Q, &ctx->DP, &ctx->DQ, &ctx->QP, &ctx->RN,
              &ctx->RP, &ctx->RQ, nullptr);
    ctx->padding = padding;
    ctx->hash_id = hash_id;
    return 0;
  });
}

MORV_EXPORT void zr_rsa_free(zr_rsa_context* ctx) noexcept {
  crypto::detail::guard_void([&] {
    if (ctx == nullptr) return;
    zrbn_free(&ctx->N, &ctx->E, &ctx->D, &ctx->P, &ctx->Q, &ctx->DP, &ctx->DQ, &ctx->QP, &ctx->RN,
              &ctx->RP, &ctx->RQ, nullptr);
  });
}

MORV_EXPORT int32_t zr_rsa_public(zr_rsa_context* ctx, const unsigned char* in, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || in == nullptr || out == nullptr || ctx->len < 1) return ZR_RSA_ERR_BAD_INPUT;
    Num t;
    int32_t rc = zrbn_read_binary(&t, in, ctx->len);
    if (rc != 0) return ZR_RSA_ERR_PUBLIC | rc;
    if (zrbn_cmp_zrbn(&t.v, &ctx->N) >= 0) return ZR_RSA_ERR_BAD_INPUT;
    rc = zrbn_exp_mod(&t, &t.v, &ctx->E, &ctx->N, &ctx->RN);
    if (rc == 0) rc = zrbn_write_binary(&t.v, out, ctx->len);
    return rc == 0 ? 0 : (ZR_RSA_ERR_PUBLIC | rc);
  });
}

MORV_EXPORT int32_t zr_rsa_private(zr_rsa_context* ctx, const unsigned char* in, unsigned char* out) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || in == nullptr || out == nullptr || ctx->len < 1) return ZR_RSA_ERR_BAD_INPUT;
    Num m, t, vi, vf, tp, tq, t1, t2, h, s, check;
    int32_t rc = zrbn_read_binary(&m, in, ctx->len);
    if (rc != 0) return ZR_RSA_ERR_PRIVATE | rc;
    if (zrbn_cmp_zrbn(&m.v, &ctx->N) >= 0) return ZR_RSA_ERR_BAD_INPUT;
    // Blind: t = m * r^e mod N.
    rc = blinding_pair(ctx, &vi, &vf);
    if (rc == 0) rc = mul_mod(&t, &m.v, &vi.v, &ctx->N);
    // CRT halves with the constant-time exponentiation.
    if (rc == 0) rc = zrbn_mod_zrbn(&tp, &t.v, &ctx->P);
    if (rc == 0) rc = zrbn_mod_zrbn(&tq, &t.v, &ctx->Q);
    if (rc == 0) {
      rc = crypto::bn::exp_mod_consttime2(&t1, &tp.v, &ctx->DP, &ctx->P, &ctx->RP, &t2, &tq.v,
                                          &ctx->DQ, &ctx->Q, &ctx->RQ);
    }
    // h = (t1 - t2) * QP mod P; s = t2 + h * Q.
    if (rc == 0) rc = zrbn_sub_zrbn(&h, &t1.v, &t2.v);
    if (rc == 0) rc = mul_mod(&h, &h.v, &ctx->QP, &ctx->P);
    if (rc == 0) rc = zrbn_mul_zrbn(&s, &h.v, &ctx->Q);
    if (rc == 0) rc = zrbn_add_zrbn(&s, &s.v, &t2.v);
    // Unblind: s = s * r^-1 mod N.
    if (rc == 0) rc = mul_mod(&s, &s.v, &vf.v, &ctx->N);
    if (rc != 0) return ZR_RSA_ERR_PRIVATE | rc;
    // A faulty CRT half would give away a factor of N: check s^e = m first.
    rc = zrbn_exp_mod(&check, &s.v, &ctx->E, &ctx->N, &ctx->RN);
    if (rc != 0) return ZR_RSA_ERR_PRIVATE | rc;
    if (zrbn_cmp_zrbn(&check.v, &m.v) != 0) return ZR_RSA_ERR_PRIVATE;
    rc = zrbn_write_binary(&s.v, out, ctx->len);
    return rc == 0 ? 0 : (ZR_RSA_ERR_PRIVATE | rc);
  });
}

MORV_EXPORT int32_t zr_rsa_check_pubkey(const zr_rsa_context* ctx) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || ctx->N.p == nullptr || ctx->E.p == nullptr) return ZR_RSA_ERR_KEY_CHECK;
    if ((ctx->N.p[0] & 1) == 0 || (ctx->E.p[0] & 1) == 0) return ZR_RSA_ERR_KEY_CHECK;
    int32_t nb = zrbn_msb(&ctx->N), eb = zrbn_msb(&ctx->E);
    if (nb < 128 || nb > 4096 || eb < 2 || eb > 64) return ZR_RSA_ERR_KEY_CHECK;
    return 0;
  });
}

MORV_EXPORT int32_t zr_rsa_check_privkey(const zr_rsa_context* ctx) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    int32_t rc = zr_rsa_check_pubkey(ctx);
    if (rc != 0) return rc;
    if (ctx->P.p == nullptr || ctx->Q.p == nullptr || ctx->D.p == nullptr) return ZR_RSA_ERR_KEY_CHECK;
    Num pq, p1, q1, h, g, l, de, r;
    rc = zrbn_mul_zrbn(&pq, &ctx->P, &ctx->Q);
    if (rc == 0) rc = zrbn_sub_int(&p1, &ctx->P, 1);
    if (rc == 0) rc = zrbn_sub_int(&q1, &ctx->Q, 1);
    if (rc == 0) rc = zrbn_mul_zrbn(&h, &p1.v, &q1.v);
    if (rc == 0) rc = zrbn_gcd(&g, &p1.v, &q1.v);
    if (rc == 0) rc = zrbn_div_zrbn(&l, &r, &h.v, &g.v);
    if (rc == 0 && zrbn_cmp_int(&r.v, 0) != 0) rc = ZRBN_ERR_NOT_ACCEPTABLE;
    if (rc == 0) rc = zrbn_mul_zrbn(&de, &ctx->D, &ctx->E);
    if (rc == 0) rc = zrbn_mod_zrbn(&de, &de.v, &l.v);
    if (rc == 0) rc = zrbn_gcd(&g, &ctx->E, &h.v);
    if (rc != 0) return ZR_RSA_ERR_KEY_CHECK | rc;
    if (zrbn_cmp_zrbn(&pq.v, &ctx->N) != 0 || zrbn_cmp_int(&de.v, 1) != 0 ||
        zrbn_cmp_int(&g.v, 1) != 0) {
      return ZR_RSA_ERR_KEY_CHECK;
    }
    return 0;
  });
}

MORV_EXPORT int32_t zr_rsa_pkcs1_encrypt(zr_rsa_context* ctx, int32_t mode, int32_t ilen,
                                         const unsigned char* input, unsigned char* output) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || output == nullptr || (input == nullptr && ilen > 0)) return ZR_RSA_ERR_BAD_INPUT;
    const int32_t k = ctx->len;
    if (k < 1 || k > ZR_RSA_MAX_BYTES) return ZR_RSA_ERR_BAD_INPUT;  // at most 4096 bits
    Bytes block(static_cast<size_t>(k), 0);
    unsigned char* em = block.data();
    if (ctx->padding == ZR_RSA_PKCS_V15) {
      if (ilen < 0 || k < ilen + 11) return ZR_RSA_ERR_BAD_INPUT;
      const int32_t ps = k - 3 - ilen;
      em[0] = 0x00;
      if (mode == ZR_RSA_PRIVATE) {
        em[1] = 0x01;
        std::memset(em + 2, 0xFF, static_cast<size_t>(ps));
      } else {
        em[1] = 0x02;
        int32_t rc = nonzero_random(em + 2, ps);
        if (rc != 0) return rc;
      }
      em[2 + ps] = 0x00;
      if (ilen > 0) std::memcpy(em + 3 + ps, input, static_cast<size_t>(ilen));
    } else if (ctx->padding == ZR_RSA_PKCS_V21) {
      const int32_t hlen = md_size(ctx->hash_id);
      if (hlen < 0 || ilen < 0 || k < ilen + 2 * hlen + 2) return ZR_RSA_ERR_BAD_INPUT;
      unsigned char* seed = em + 1;
      unsigned char* db = em + 1 + hlen;
      const int32_t dblen = k - hlen - 1;
      if (_ZRCrypt_DRBG_GenRandom(seed, hlen) != 0) return ZR_RSA_ERR_RNG;
      crypto::rsa::md(ctx->hash_id, nullptr, 0, db);  // Hash of the empty label
      db[dblen - ilen - 1] = 0x01;
      if (ilen > 0) std::memcpy(db + dblen - ilen, input, static_cast<size_t>(ilen));
      mgf_mask(db, dblen, seed, hlen, ctx->hash_id);
      mgf_mask(seed, hlen, db, dblen, ctx->hash_id);
    } else {
      return ZR_RSA_ERR_INVALID_PADDING;
    }
    int32_t rc = apply(ctx, mode, em, output);
    if (rc != 0) zr_secure_wipe(output, static_cast<size_t>(k));
    return rc;
  });
}

MORV_EXPORT int32_t zr_rsa_pkcs1_decrypt(zr_rsa_context* ctx, int32_t mode, int32_t* olen,
                                         const unsigned char* input, unsigned char* output,
                                         int32_t output_max) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || olen == nullptr || input == nullptr || output == nullptr) {
      return ZR_RSA_ERR_BAD_INPUT;
    }
    const int32_t k = ctx->len;
    if (k < 16 || k > ZR_RSA_MAX_BYTES) return ZR_RSA_ERR_BAD_INPUT;  // at most 4096 bits
    Bytes block(static_cast<size_t>(k), 0);
    unsigned char* em = block.data();
    int32_t rc = apply(ctx, mode, input, em);
    if (rc != 0) return rc;
    using namespace crypto::ct;
    // Every padding check below runs over the whole block; failures are
    // gathered in one mask and reported with one code.
    Mask good = 0;
    size_t msg_start = 0;
    if (ctx->padding == ZR_RSA_PKCS_V21) {
      const int32_t hlen = md_size(ctx->hash_id);
      if (hlen < 0 || k < 2 * hlen + 2) return ZR_RSA_ERR_INVALID_PADDING;
      unsigned char* seed = em + 1;
      unsigned char* db = em + 1 + hlen;
      const int32_t dblen = k - hlen - 1;
      mgf_mask(seed, hlen, db, dblen, ctx->hash_id);
      mgf_mask(db, dblen, seed, hlen, ctx->hash_id);
      unsigned char lhash[64];
      crypto::rsa::md(ctx->hash_id, nullptr, 0, lhash);
      good = eq(em[0], 0) & equal(db, lhash, static_cast<size_t>(hlen));
      Mask looking = ~Mask{0};  // still in the zero run
      Mask found = 0;
      size_t index = 0;
      for (int32_t i = hlen; i < dblen; ++i) {
        Mask is_zero_byte = eq(db[i], 0);
        Mask is_one = eq(db[i], 1);
        Mask hit = looking & is_one;
        index = static_cast<size_t>(select(hit, static_cast<Mask>(i + 1), index));
        found |= hit;
        good &= ~(looking & ~is_zero_byte & ~is_one);  // another byte before the 01
        looking &= is_zero_byte;
      }
      good &= found;
      msg_start = static_cast<size_t>(1 + hlen) + index;
    } else if (ctx->padding == ZR_RSA_PKCS_V15) {
      const bool type2 = mode == ZR_RSA_PRIVATE;
      good = eq(em[0], 0) & eq(em[1], type2 ? 2 : 1);
      Mask looking = ~Mask{0};
      Mask found = 0;
      size_t zero_at = 0;
      for (int32_t i = 2; i < k; ++i) {
        Mask is_zero_byte = eq(em[i], 0);
        Mask hit = looking & is_zero_byte;
        zero_at = static_cast<size_t>(select(hit, static_cast<Mask>(i), zero_at));
        found |= hit;
        if (!type2) good &= ~(looking & ~is_zero_byte & ~eq(em[i], 0xFF));
        looking &= ~is_zero_byte;
      }
      // At least eight padding bytes (RFC 8017 7.2.2).
      good &= found & ge(zero_at, 10);
      msg_start = zero_at + 1;
    } else {
      return ZR_RSA_ERR_INVALID_PADDING;
    }
    if (!value_barrier(good)) return ZR_RSA_ERR_INVALID_PADDING;
    const size_t msg_len = static_cast<size_t>(k) - msg_start;
    // A negative room is no room.
    if (output_max < 0 || msg_len > static_cast<size_t>(output_max)) return ZR_RSA_ERR_OUTPUT_TOO_LARGE;
    if (msg_len) std::memcpy(output, em + msg_start, msg_len);
    *olen = static_cast<int32_t>(msg_len);
    return 0;
  });
}

MORV_EXPORT int32_t zr_rsa_pkcs1_sign(zr_rsa_context* ctx, int32_t mode, int32_t code,
                                      int32_t hashlen, const unsigned char* hash, unsigned char* sig) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || hash == nullptr || sig == nullptr) return ZR_RSA_ERR_BAD_INPUT;
    const int32_t k = ctx->len;
    if (k < 16 || k > ZR_RSA_MAX_BYTES) return ZR_RSA_ERR_BAD_INPUT;  // at most 4096 bits
    Bytes block(static_cast<size_t>(k), 0);
    unsigned char* em = block.data();
    if (ctx->padding == ZR_RSA_PKCS_V15) {
      const DigestInfo* di = code == 0 ? nullptr : digest_info(code);
      if (code != 0 && di == nullptr) return ZR_RSA_ERR_BAD_INPUT;
      const int32_t hl = di ? di->hash_len : hashlen;
      const int32_t tlen = di ? di->prefix_len + hl : hl;
      const int32_t ps = k - 3 - tlen;
      if (hl < 0 || ps < 8) return ZR_RSA_ERR_BAD_INPUT;
      em[0] = 0x00;
      em[1] = 0x01;
      std::memset(em + 2, 0xFF, static_cast<size_t>(ps));
      em[2 + ps] = 0x00;
      unsigned char* p = em + 3 + ps;
      if (di) {
        std::memcpy(p, di->prefix, static_cast<size_t>(di->prefix_len));
        p += di->prefix_len;
      }
      std::memcpy(p, hash, static_cast<size_t>(hl));
    } else if (ctx->padding == ZR_RSA_PKCS_V21) {
      const DigestInfo* di = digest_info(code);
      const int32_t hlen = md_size(ctx->hash_id);
      if (di == nullptr || hlen < 0) return ZR_RSA_ERR_BAD_INPUT;
      const int32_t embits = zrbn_msb(&ctx->N) - 1;
      const int32_t o = embits % 8 == 0 ? 1 : 0;
      if (k - o < 2 * hlen + 2) return ZR_RSA_ERR_BAD_INPUT;  // the key is too short for the hash
      unsigned char* salt = em + k - 2 * hlen - 1;
      if (_ZRCrypt_DRBG_GenRandom(salt, hlen) != 0) return ZR_RSA_ERR_RNG;
      em[k - 2 * hlen - 2] = 0x01;
      unsigned char* h = em + k - hlen - 1;
      static const unsigned char kZeros[8] = {0};
      DigestRun st(*padding_digest(ctx->hash_id));
      st.update(kZeros, 8);
      st.update(hash, static_cast<size_t>(di->hash_len));
      st.update(salt, static_cast<size_t>(hlen));
      st.final(h);
      mgf_mask(em + o, k - hlen - 1 - o, h, hlen, ctx->hash_id);
      const int32_t top = 8 * (k - o) - embits;
      em[o] = static_cast<unsigned char>(em[o] & (0xFF >> top));
      em[k - 1] = 0xBC;
    } else {
      return ZR_RSA_ERR_INVALID_PADDING;
    }
    int32_t rc = apply(ctx, mode, em, sig);
    if (rc != 0) zr_secure_wipe(sig, static_cast<size_t>(k));
    return rc;
  });
}

MORV_EXPORT int32_t zr_rsa_pkcs1_verify(zr_rsa_context* ctx, int32_t mode, int32_t code,
                                        int32_t hashlen, const unsigned char* hash,
                                        const unsigned char* sig) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || hash == nullptr || sig == nullptr) return ZR_RSA_ERR_BAD_INPUT;
    const int32_t k = ctx->len;
    if (k < 16 || k > 2048) return ZR_RSA_ERR_BAD_INPUT;
    Bytes block(static_cast<size_t>(k), 0);
    unsigned char* em = block.data();
    int32_t rc = apply(ctx, mode, sig, em);
    if (rc != 0) return rc;
    if (ctx->padding == ZR_RSA_PKCS_V15) {
      // Build the one block a valid signature gives and compare all of it.
      const DigestInfo* di = code == 0 ? nullptr : digest_info(code);
      if (code != 0 && di == nullptr) return ZR_RSA_ERR_BAD_INPUT;
      const int32_t hl = di ? di->hash_len : hashlen;
      const int32_t tlen = di ? di->prefix_len + hl : hl;
      const int32_t ps = k - 3 - tlen;
      if (hl < 0 || ps < 8) return ZR_RSA_ERR_INVALID_PADDING;
      Bytes expect(static_cast<size_t>(k), 0);
      expect[1] = 0x01;
      std::memset(expect.data() + 2, 0xFF, static_cast<size_t>(ps));
      if (di) std::memcpy(expect.data() + 3 + ps, di->prefix, static_cast<size_t>(di->prefix_len));
      std::memcpy(expect.data() + k - hl, hash, static_cast<size_t>(hl));
      if (!crypto::ct::equal_bool(em, expect.data(), static_cast<size_t>(k - hl))) {
        return ZR_RSA_ERR_INVALID_PADDING;
      }
      if (!crypto::ct::equal_bool(em + k - hl, expect.data() + k - hl, static_cast<size_t>(hl))) {
        return ZR_RSA_ERR_VERIFY;
      }
      return 0;
    }
    if (ctx->padding != ZR_RSA_PKCS_V21) return ZR_RSA_ERR_INVALID_PADDING;
    if (em[k - 1] != 0xBC) return ZR_RSA_ERR_INVALID_PADDING;
    const DigestInfo* di = digest_info(code);
    const int32_t hlen = md_size(ctx->hash_id);
    if (di == nullptr || hlen < 0) return ZR_RSA_ERR_BAD_INPUT;
    const int32_t embits = zrbn_msb(&ctx->N) - 1;
    const int32_t o = embits % 8 == 0 ? 1 : 0;
    // The encoded message has emBits bits: a set bit above them is invalid.
    if (o == 1 && em[0] != 0) return ZR_RSA_ERR_BAD_INPUT;
    const int32_t emlen = k - o;
    const int32_t top = 8 * emlen - embits;
    if (emlen < 2 * hlen + 2) return ZR_RSA_ERR_INVALID_PADDING;
    unsigned char* m = em + o;
    if (m[0] & ~(0xFF >> top) & 0xFF) return ZR_RSA_ERR_BAD_INPUT;
    const int32_t dblen = emlen - hlen - 1;
    unsigned char* h = m + dblen;
    mgf_mask(m, dblen, h, hlen, ctx->hash_id);
    m[0] = static_cast<unsigned char>(m[0] & (0xFF >> top));
    int32_t i = 0;
    while (i < dblen && m[i] == 0) ++i;
    if (i >= dblen || m[i] != 0x01) return ZR_RSA_ERR_INVALID_PADDING;
    ++i;
    const unsigned char* salt = m + i;
    const int32_t slen = dblen - i;
    unsigned char hh[64];
    static const unsigned char kZeros[8] = {0};
    DigestRun st(*padding_digest(ctx->hash_id));
    st.update(kZeros, 8);
    st.update(hash, static_cast<size_t>(di->hash_len));
    if (slen > 0) st.update(salt, static_cast<size_t>(slen));
    st.final(hh);
    return crypto::ct::equal_bool(hh, h, static_cast<size_t>(hlen)) ? 0 : ZR_RSA_ERR_VERIFY;
  });
}

MORV_EXPORT int32_t zr_rsa_gen_key(zr_rsa_context* ctx, int32_t nbits, int32_t exponent) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (ctx == nullptr || nbits < 128 || nbits > 8192 || exponent < 3 || (exponent & 1) == 0) {
      return ZR_RSA_ERR_BAD_INPUT;
    }
    // The R^2 values kept for a key the record held before go with it.
    zrbn_free(&ctx->RN, &ctx->RP, &ctx->RQ, nullptr);
    Num p1, q1, h, g;
    int32_t rc = zrbn_lset(&ctx->E, exponent);
    const int32_t pbits = (nbits + 1) / 2;
    // For an even size, primes with their two top bits set always give a
    // product of exactly nbits bits.
    const bool top2 = nbits % 2 == 0 && pbits >= 64;
    auto prime = [&](zrbn_t* X) {
      return top2 ? crypto::bn::gen_prime_top2(X, pbits) : zrbn_gen_prime(X, pbits, 0);
    };
    while (rc == 0) {
      rc = prime(&ctx->P);
      if (rc == 0) rc = zrbn_sub_int(&p1, &ctx->P, 1);
      if (rc == 0) rc = zrbn_gcd(&g, &ctx->E, &p1.v);
      if (rc != 0) break;
      if (zrbn_cmp_int(&g.v, 1) != 0) continue;
      rc = prime(&ctx->Q);
      if (rc != 0) break;
      if (zrbn_cmp_zrbn(&ctx->P, &ctx->Q) < 0) zrbn_swap(&ctx->P, &ctx->Q);
      if (zrbn_cmp_zrbn(&ctx->P, &ctx->Q) == 0) continue;
      rc = zrbn_mul_zrbn(&ctx->N, &ctx->P, &ctx->Q);
      if (rc != 0) break;
      if (zrbn_msb(&ctx->N) != nbits) continue;
      rc = zrbn_sub_int(&p1, &ctx->P, 1);
      if (rc == 0) rc = zrbn_sub_int(&q1, &ctx->Q, 1);
      if (rc == 0) rc = zrbn_mul_zrbn(&h, &p1.v, &q1.v);
      if (rc == 0) rc = zrbn_gcd(&g, &ctx->E, &h.v);
      if (rc != 0) break;
      if (zrbn_cmp_int(&g.v, 1) == 0) break;
    }
    if (rc == 0) rc = zrbn_inv_mod(&ctx->D, &ctx->E, &h.v);
    if (rc == 0) rc = zrbn_mod_zrbn(&ctx->DP, &ctx->D, &p1.v);
    if (rc == 0) rc = zrbn_mod_zrbn(&ctx->DQ, &ctx->D, &q1.v);
    if (rc == 0) rc = zrbn_inv_mod(&ctx->QP, &ctx->Q, &ctx->P);
    if (rc != 0) {
      zr_rsa_free(ctx);
      return ZR_RSA_ERR_KEY_GEN | rc;
    }
    ctx->len = (zrbn_msb(&ctx->N) + 7) / 8;
    return 0;
  });
}

MORV_EXPORT int32_t zr_rsa_genkey(int32_t nbits, unsigned char* priv, int32_t* privlen,
                                  unsigned char* pub, int32_t* publen, int32_t exponent) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (priv == nullptr || privlen == nullptr || pub == nullptr || publen == nullptr) {
      return ZR_RSA_ERR_BAD_INPUT;
    }
    zr_rsa_context ctx;
    zr_rsa_init(&ctx, 0, 0);
    int32_t rc = zr_rsa_gen_key(&ctx, nbits, exponent);
    if (rc == 0) rc = zr_rsa_set_prikey(&ctx, priv, privlen);
    if (rc == 0) rc = zr_rsa_set_pubkey(&ctx, pub, publen);
    zr_rsa_free(&ctx);
    return rc;
  });
}

// ---- One-call operations -----------------------------------------------------

static int32_t sign_digest(const Scheme* s, const unsigned char* key, int32_t keylen,
                           const unsigned char* digest, unsigned char* sig, int32_t* siglen) {
  zr_rsa_context ctx;
  zr_rsa_init(&ctx, s->padding, s->hash_id);
  int32_t rc = load_key(&ctx, true, key, keylen);
  if (rc == 0) rc = zr_rsa_pkcs1_sign(&ctx, ZR_RSA_PRIVATE, s->code, s->sha_size, digest, sig);
  if (rc == 0) *siglen = ctx.len;
  zr_rsa_free(&ctx);
  return rc;
}

MORV_EXPORT int32_t zr_rsa_sign(int32_t scheme, const unsigned char* key, int32_t keylen,
                                const unsigned char* data, int32_t datalen, unsigned char* sig,
                                int32_t* siglen) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    const Scheme* s = scheme_of(scheme);
    if (s == nullptr) return ZR_RSA_ERR_GENERIC;
    if ((data == nullptr && datalen > 0) || datalen < 0 || sig == nullptr || siglen == nullptr) {
      return ZR_RSA_ERR_BAD_INPUT;
    }
    unsigned char digest[128];
    std::memset(digest, 0, sizeof digest);
    if (digest_of(s, data, datalen, digest) != 0) return ZR_RSA_ERR_BAD_INPUT;
    return sign_digest(s, key, keylen, digest, sig, siglen);
  });
}

MORV_EXPORT int32_t zr_rsa_sign_hash(int32_t scheme, const unsigned char* key, int32_t keylen,
                                     const unsigned char* hash, int32_t hashlen, unsigned char* sig,
                                     int32_t* siglen) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    const Scheme* s = scheme_of(scheme);
    if (s == nullptr) return ZR_RSA_ERR_GENERIC;
    if (hash == nullptr || sig == nullptr || siglen == nullptr) return ZR_RSA_ERR_BAD_INPUT;
    // The hash must be one of the scheme's hash: a shorter one would be read
    // past its end, a longer one signed as another value.
    if (hashlen != s->sha_size) return ZR_RSA_ERR_BAD_INPUT;
    return sign_digest(s, key, keylen, hash, sig, siglen);
  });
}

MORV_EXPORT int32_t zr_rsa_verify(int32_t scheme, const unsigned char* key, int32_t keylen,
                                  const unsigned char* data, int32_t datalen,
                                  const unsigned char* sig, int32_t siglen) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    const Scheme* s = scheme_of(scheme);
    if (s == nullptr) return ZR_RSA_ERR_GENERIC;
    if ((data == nullptr && datalen > 0) || datalen < 0 || sig == nullptr) return ZR_RSA_ERR_BAD_INPUT;
    unsigned char digest[128];
    std::memset(digest, 0, sizeof digest);
    if (digest_of(s, data, datalen, digest) != 0) return ZR_RSA_ERR_BAD_INPUT;
    zr_rsa_context ctx;
    zr_rsa_init(&ctx, s->padding, s->hash_id);
    int32_t rc = load_key(&ctx, false, key, keylen);
    if (rc == 0 && siglen != ctx.len) rc = ZR_RSA_ERR_BAD_INPUT;
    if (rc == 0) rc = zr_rsa_pkcs1_verify(&ctx, ZR_RSA_PUBLIC, s->code, s->sha_size, digest, sig);
    zr_rsa_free(&ctx);
    return rc;
  });
}

MORV_EXPORT int32_t zr_rsa_encrypt(int32_t mode, int32_t scheme, const unsigned char* key,
                                   int32_t keylen, const unsigned char* in, int32_t inlen,
                                   unsigned char* out, int32_t* outlen) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (in == nullptr || inlen < 0 || out == nullptr || outlen == nullptr) return ZR_RSA_ERR_BAD_INPUT;
    zr_rsa_context ctx;
    zr_rsa_init(&ctx, scheme == 501 ? ZR_RSA_PKCS_V21 : ZR_RSA_PKCS_V15, 102);
    const bool priv = mode == ZR_RSA_PRIVATE;
    int32_t rc = load_key(&ctx, priv, key, keylen);
    if (rc == 0) {
      rc = zr_rsa_pkcs1_encrypt(&ctx, priv ? ZR_RSA_PRIVATE : ZR_RSA_PUBLIC, inlen, in, out);
    }
    if (rc == 0) *outlen = ctx.len;
    zr_rsa_free(&ctx);
    return rc;
  });
}

MORV_EXPORT int32_t zr_rsa_decrypt(int32_t mode, int32_t scheme, const unsigned char* key,
                                   int32_t keylen, const unsigned char* in, int32_t inlen,
                                   unsigned char* out, int32_t* outlen) noexcept {
  return crypto::detail::guard(int32_t{ZR_RSA_ERR_GENERIC}, [&]() -> int32_t {
    if (in == nullptr || out == nullptr || outlen == nullptr) return ZR_RSA_ERR_BAD_INPUT;
    zr_rsa_context ctx;
    zr_rsa_init(&ctx, scheme == 500 ? ZR_RSA_PKCS_V15 : ZR_RSA_PKCS_V21, 102);
    const bool priv = mode == ZR_RSA_PRIVATE;
    int32_t rc = load_key(&ctx, priv, key, keylen);
    if (rc == 0 && inlen != ctx.len) rc = ZR_RSA_ERR_BAD_INPUT;
    if (rc == 0) {
      rc = zr_rsa_pkcs1_decrypt(&ctx, priv ? ZR_RSA_PRIVATE : ZR_RSA_PUBLIC, outlen, in, out,
                                ZR_RSA_MAX_BYTES);
    }
    zr_rsa_free(&ctx);
    return rc;
  });
}

}  // extern "C"
