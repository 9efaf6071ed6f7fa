// Finite-field Diffie-Hellman: parameters and public values in the wire
// form, the private value from the module DRBG, the shared secret.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bn/limbs.h"
#include "common/guard.h"
#include "bn/internal.h"
#include "dh/internal.h"
#include "zrcrypt/dh.h"
#include "zrcrypt/secure.h"

using crypto::detail::zr_dhm_check_range;
using crypto::detail::zr_dhm_read_bignum;

namespace crypto::detail {

int32_t zr_dhm_read_bignum(zrbn_t* X, unsigned char** p, const unsigned char* end) {
  if (end - *p < 2) return ZR_DHM_BAD_INPUT;
  int32_t n = ((*p)[0] << 8) | (*p)[1];
  *p += 2;
  if (end - *p < n) return ZR_DHM_BAD_INPUT;
  int32_t rc = zrbn_read_binary(X, *p, n);
  if (rc != 0) return ZR_DHM_READ_PARAMS | rc;
  *p += n;
  return 0;
}

int32_t zr_dhm_check_range(const zrbn_t* X, const zrbn_t* P) {
  zrbn_t upper;
  zrbn_init(&upper, nullptr);
  crypto::bn::ReleaseOnExit release_temporaries(&upper);
  int32_t rc = zrbn_sub_int(&upper, P, 2);
  bool ok = rc == 0 && zrbn_cmp_int(X, 2) >= 0 && zrbn_cmp_zrbn(X, &upper) <= 0;
  zrbn_free(&upper, nullptr);
  return ok ? 0 : ZR_DHM_BAD_INPUT;
}

}  // namespace crypto::detail

namespace {

void reset_numbers(zr_dhm_context* ctx) {
  zr_dhm_free(ctx);
  ctx->len = 0;
}

// Writes one number of the wire form (its significant bytes) at out.
int32_t write_number(const zrbn_t* X, unsigned char* out, int32_t room, int32_t* written) {
  int32_t n = zrbn_size(X);
  if (n > 0xFFFF || room < 2 + n) return ZR_DHM_BAD_INPUT;
  out[0] = static_cast<unsigned char>(n >> 8);
  out[1] = static_cast<unsigned char>(n);
  int32_t rc = zrbn_write_binary(X, out + 2, n);
  if (rc != 0) return rc;
  *written = 2 + n;
  return 0;
}

// R = A^E mod P for the own private value E: the fixed-window Montgomery
// exponentiation, whose operations and memory accesses depend on the sizes
// of P only, never on E's bits. The base is public and is brought into
// 0..P-1 first. Refuses as zrbn_exp_mod does: 4 for an even or non-positive
// P or a negative E.
int32_t exp_private(zrbn_t* R, const zrbn_t* A, const zrbn_t* E, const zrbn_t* P, zrbn_t* RP) {
  if (P->s < 0 || zrbn_msb(P) == 0 || (P->p[0] & 1) == 0 || E->s < 0) return ZRBN_ERR_BAD_INPUT;
  // A private value made under a wider prime than the one set since: only
  // the variable-time routine takes an exponent wider than the modulus.
  if (crypto::bn::used_limbs(E) > crypto::bn::used_limbs(P)) return zrbn_exp_mod(R, A, E, P, RP);
  zrbn_t T;
  zrbn_init(&T, nullptr);
  crypto::bn::ReleaseOnExit release_temporaries(&T);
  const zrbn_t* base = A;
  int32_t rc = 0;
  if (A->s < 0 || zrbn_cmp_abs(A, P) >= 0) {
    rc = zrbn_mod_zrbn(&T, A, P);
    base = &T;
  }
  if (rc == 0) rc = crypto::bn::exp_mod_consttime(R, base, E, P, RP);
  zrbn_free(&T, nullptr);
  return rc;
}

// A private value of x_size bits (its top bit set), halved while not below
// P, and GX = G^X mod P with its range checked. Answers a big-integer code,
// or 1152 for a range failure.
int32_t make_private_and_public(zr_dhm_context* ctx, int32_t x_size) {
  if (x_size < 2 || zrbn_cmp_int(&ctx->P, 5) < 0) return ZR_DHM_BAD_INPUT;
  // A larger size ends at P's bits through the halving below: draw no more
  // (the value has the same distribution, and a huge size can neither
  // overflow nor ask for an endless draw).
  if (x_size > zrbn_msb(&ctx->P)) x_size = zrbn_msb(&ctx->P);
  int32_t limbs = (x_size + 63) / 64;
  int32_t rc = zrbn_fill_drbg_random(&ctx->X, limbs);
  if (rc != 0) return rc;
  // Keep exactly x_size bits: drop the extra limbs' bits, then set the top bit.
  int32_t extra = zrbn_msb(&ctx->X) > x_size ? zrbn_msb(&ctx->X) - x_size : 0;
  if (ctx->X.n > limbs) {
    // The fill may leave more limbs than asked; clear those above the size.
    for (int32_t i = limbs; i < ctx->X.n; i++) ctx->X.p[i] = 0;
    extra = zrbn_msb(&ctx->X) > x_size ? zrbn_msb(&ctx->X) - x_size : 0;
  }
  if (extra > 0 && (rc = zrbn_shift_r(&ctx->X, extra)) != 0) return rc;
  ctx->X.p[(x_size - 1) / 64] |= zrbn_limb(1) << ((x_size - 1) % 64);
  ctx->X.s = 1;
  while (zrbn_cmp_zrbn(&ctx->X, &ctx->P) >= 0) {
    if ((rc = zrbn_shift_r(&ctx->X, 1)) != 0) return rc;
  }
  if ((rc = exp_private(&ctx->GX, &ctx->G, &ctx->X, &ctx->P, &ctx->RP)) != 0) return rc;
  return zr_dhm_check_range(&ctx->GX, &ctx->P);
}

}  // namespace

extern "C" MORV_EXPORT void zr_dhm_free(zr_dhm_context* ctx) noexcept {
  crypto::detail::guard_void([&] {
    if (ctx == nullptr) return;
    zrbn_free(&ctx->P, &ctx->G, &ctx->X, &ctx->GX, &ctx->GY, &ctx->K, &ctx->RP, nullptr);
  });
}

extern "C" MORV_EXPORT int32_t zr_dhm_read_params(zr_dhm_context* ctx, unsigned char** p, const unsigned char* end) noexcept {
  return crypto::detail::guard(int32_t{ZR_DHM_READ_PARAMS}, [&]() -> int32_t {
    if (ctx == nullptr || p == nullptr || *p == nullptr || end == nullptr) return ZR_DHM_BAD_INPUT;
    reset_numbers(ctx);
    int32_t rc;
    if ((rc = zr_dhm_read_bignum(&ctx->P, p, end)) != 0 || (rc = zr_dhm_read_bignum(&ctx->G, p, end)) != 0 ||
        (rc = zr_dhm_read_bignum(&ctx->GY, p, end)) != 0)
      return rc;
    if ((rc = zr_dhm_check_range(&ctx->GY, &ctx->P)) != 0) return rc;
    ctx->len = zrbn_size(&ctx->P);
    if (end - *p < 2) return ZR_DHM_BAD_INPUT;
    int32_t n = ((*p)[0] << 8) | (*p)[1];
    *p += 2;
    if (end != *p + n) return ZR_DHM_BAD_INPUT;
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t zr_dhm_make_params(zr_dhm_context* ctx, int32_t x_size, unsigned char* out,
                                                  int32_t* olen) noexcept {
  return crypto::detail::guard(int32_t{ZR_DHM_MAKE_PARAMS}, [&]() -> int32_t {
    if (ctx == nullptr || out == nullptr || olen == nullptr) return ZR_DHM_BAD_INPUT;
    int32_t rc = make_private_and_public(ctx, x_size);
    if (rc == ZR_DHM_BAD_INPUT) return rc;
    if (rc != 0) return ZR_DHM_MAKE_PARAMS | rc;
    int32_t room = *olen, pos = 0, n = 0;
    const zrbn_t* numbers[3] = {&ctx->P, &ctx->G, &ctx->GX};
    for (const zrbn_t* X : numbers) {
      rc = write_number(X, out + pos, room - pos, &n);
      if (rc == ZR_DHM_BAD_INPUT) return rc;
      if (rc != 0) return ZR_DHM_MAKE_PARAMS | rc;
      pos += n;
    }
    *olen = pos;
    ctx->len = zrbn_size(&ctx->P);
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t zr_dhm_read_public(zr_dhm_context* ctx, const unsigned char* in, int32_t ilen) noexcept {
  return crypto::detail::guard(int32_t{ZR_DHM_READ_PUBLIC}, [&]() -> int32_t {
    if (ctx == nullptr || in == nullptr || ilen < 1 || ilen > ctx->len) return ZR_DHM_BAD_INPUT;
    int32_t rc = zrbn_read_binary(&ctx->GY, in, ilen);
    return rc == 0 ? 0 : (ZR_DHM_READ_PUBLIC | rc);
  });
}

extern "C" MORV_EXPORT int32_t zr_dhm_make_public(zr_dhm_context* ctx, int32_t x_size, unsigned char* out,
                                                  int32_t olen) noexcept {
  return crypto::detail::guard(int32_t{ZR_DHM_MAKE_PUBLIC}, [&]() -> int32_t {
    if (ctx == nullptr || out == nullptr || olen < 1 || olen > ctx->len) return ZR_DHM_BAD_INPUT;
    int32_t rc = make_private_and_public(ctx, x_size);
    if (rc == ZR_DHM_BAD_INPUT) return rc;
    if (rc == 0) rc = zrbn_write_binary(&ctx->GX, out, olen);
    return rc == 0 ? 0 : (ZR_DHM_MAKE_PUBLIC | rc);
  });
}

extern "C" MORV_EXPORT int32_t zr_dhm_calc_secret(zr_dhm_context* ctx, unsigned char* out, int32_t* olen) noexcept {
  return crypto::detail::guard(int32_t{ZR_DHM_CALC_SECRET}, [&]() -> int32_t {
    if (ctx == nullptr || out == nullptr || olen == nullptr || *olen < ctx->len) return ZR_DHM_BAD_INPUT;
    // No private value made yet (reading parameters clears it): an exponent
    // of 0 or 1 would hand out 1 or the peer's own value as the secret.
    if (zrbn_cmp_int(&ctx->X, 2) < 0) return ZR_DHM_BAD_INPUT;
    int32_t rc = exp_private(&ctx->K, &ctx->GY, &ctx->X, &ctx->P, &ctx->RP);
    if (rc != 0) return ZR_DHM_CALC_SECRET | rc;
    if ((rc = zr_dhm_check_range(&ctx->GY, &ctx->P)) != 0) return rc;
    int32_t n = zrbn_size(&ctx->K);
    if (n > *olen) return ZR_DHM_BAD_INPUT;
    if ((rc = zrbn_write_binary(&ctx->K, out, n)) != 0) return ZR_DHM_CALC_SECRET | rc;
    *olen = n;
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t zr_dhm_set_param(zr_dhm_context* ctx, const char* p_hex, const char* g_hex) noexcept {
  return crypto::detail::guard(int32_t{ZR_DHM_READ_PARAMS}, [&]() -> int32_t {
    if (ctx == nullptr || p_hex == nullptr || g_hex == nullptr) return ZR_DHM_BAD_INPUT;
    // The cached R^2 mod P belongs to the prime being replaced.
    zrbn_free(&ctx->RP, nullptr);
    int32_t rc = zrbn_read_string(&ctx->P, 16, p_hex);
    if (rc == 0) rc = zrbn_read_string(&ctx->G, 16, g_hex);
    return rc;
  });
}
