// The streaming hash and HMAC calls of the numbered interface: a thin layer
// from algorithm numbers to the digest table.
//
// The running state lives in CryptoCTX.subContext and carries its kind
// (subContextKind) and the digest it was started as: a hash call only ever
// drives a hash state (100-106) and an HMAC call an HMAC state (600-606), and
// the digest is the one the state was started as, so a number changed in
// `algorithm` by a refused call can never run one family's code on another
// family's record.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/guard.h"
#include "module/internal.h"
#include "module/sub_context.h"
#include "zrcrypt/digests.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"

using crypto::detail::Digest;
using crypto::detail::digest_by_number;
using crypto::detail::HashState;
using crypto::detail::HmacState;
using crypto::detail::is_hash_number;
using crypto::detail::is_hmac_number;
using crypto::detail::report_failed_step;
using crypto::detail::attach_sub_context;
using crypto::detail::release_sub_context;

namespace crypto::detail {

int32_t digest_length(int32_t alg) {
  const Digest* d = digest_by_number(ZR_ALG_MD5 + alg % 100);
  return d != nullptr ? static_cast<int32_t>(d->output_size) : 0;
}

}  // namespace crypto::detail

namespace {

HashState* running_hash(CryptoCTX* ctx) {
  if (ctx->subContext == nullptr || ctx->subContextKind != ZR_SUB_HASH) return nullptr;
  return static_cast<HashState*>(ctx->subContext);
}

HmacState* running_hmac(CryptoCTX* ctx) {
  if (ctx->subContext == nullptr || ctx->subContextKind != ZR_SUB_HMAC) return nullptr;
  return static_cast<HmacState*>(ctx->subContext);
}

bool hash_or_hmac_runs(CryptoCTX* ctx) {
  return ctx->subContext != nullptr &&
         (ctx->subContextKind == ZR_SUB_HASH || ctx->subContextKind == ZR_SUB_HMAC);
}

// The release hooks of the two kinds this interface owns.
void release_hash_state(void* st) { zr_secure_free(st, sizeof(HashState)); }
void release_hmac_state(void* st) { zr_secure_free(st, sizeof(HmacState)); }

}  // namespace

// ---- Dispatch -----------------------------------------------------------------

extern "C" MORV_EXPORT int32_t hash_init(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr || !is_hash_number(ctx->algorithm)) return -1;
    const Digest* d = digest_by_number(ctx->algorithm);
    if (d == nullptr) return -1;
    release_sub_context(ctx);
    auto* st = static_cast<HashState*>(calloc(1, sizeof(HashState)));
    if (st == nullptr) return ZR_ERR_MEMORY;
    st->digest = d;
    d->init(&st->state);
    attach_sub_context(ctx, ZR_SUB_HASH, st, release_hash_state);
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t hash_update(CryptoCTX* ctx, const unsigned char* data, int32_t length) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr || !is_hash_number(ctx->algorithm)) return ZR_ERR_ALGORITHM;
    HashState* st = running_hash(ctx);
    if (st == nullptr || length < 0 || (data == nullptr && length > 0)) return ZR_ERR_ALGORITHM;
    if (length == 0) return 0;
    st->digest->update(&st->state, data, static_cast<size_t>(length));
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t hash_final(CryptoCTX* ctx, unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr) return -1;
    HashState* st = running_hash(ctx);
    if (!is_hash_number(ctx->algorithm) || st == nullptr || out == nullptr || out_length == nullptr) {
      // The running hash or HMAC state goes either way.
      if (hash_or_hmac_runs(ctx)) release_sub_context(ctx);
      return -1;
    }
    st->digest->final(&st->state, out);
    *out_length = static_cast<int32_t>(st->digest->output_size);
    release_sub_context(ctx);
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t hmac_init(CryptoCTX* ctx, const unsigned char* key, int32_t key_length) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr || !is_hmac_number(ctx->algorithm)) return -1;
    const Digest* d = digest_by_number(ctx->algorithm - (ZR_ALG_HMAC_MD5 - ZR_ALG_MD5));
    if (d == nullptr) return -1;
    if (key_length < 0 || key == nullptr) key_length = 0;
    release_sub_context(ctx);
    auto* st = static_cast<HmacState*>(calloc(1, sizeof(HmacState)));
    if (st == nullptr) return ZR_ERR_MEMORY;
    crypto::detail::hmac_start(st->hmac, *d, key, static_cast<size_t>(key_length));
    attach_sub_context(ctx, ZR_SUB_HMAC, st, release_hmac_state);
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t hmac_update(CryptoCTX* ctx, const unsigned char* data, int32_t length) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr || !is_hmac_number(ctx->algorithm)) return -1;
    HmacState* st = running_hmac(ctx);
    if (st == nullptr || length < 0 || (data == nullptr && length > 0)) return -1;
    if (length == 0) return 0;
    crypto::detail::hmac_update(st->hmac, data, static_cast<size_t>(length));
    return 0;
  });
}

extern "C" MORV_EXPORT int32_t hmac_final(CryptoCTX* ctx, unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_MEMORY}, [&]() -> int32_t {
    if (ctx == nullptr || !is_hmac_number(ctx->algorithm)) return -1;
    HmacState* st = running_hmac(ctx);
    if (st == nullptr || out == nullptr || out_length == nullptr) return -1;
    crypto::detail::hmac_finish(st->hmac, out);
    *out_length = static_cast<int32_t>(st->hmac.digest->output_size);
    release_sub_context(ctx);
    return 0;
  });
}

// ---- Public calls ---------------------------------------------------------------

extern "C" MORV_EXPORT int32_t ZRCrypt_Hash_Init(CryptoCTX* ctx, int32_t alg) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (!is_hash_number(alg)) return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ALGORITHM, ZR_STATE_READY_AFTER_ERROR);
    ctx->algorithm = alg;
    if (ZRCrypt_CheckState(ctx) != 0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
    if (ZRCrypt_CheckMode(ctx) != 0) return ZR_ERR_MODE_REFUSED;
    if (hash_or_hmac_runs(ctx)) release_sub_context(ctx);
    int32_t rc = hash_init(ctx);
    if (rc != 0) {
      report_failed_step("hash_init", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_HASH_INIT, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_Hash_Update(CryptoCTX* ctx, const unsigned char* data, int32_t length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (data == nullptr || length < 0)
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ARGUMENT, ZR_STATE_READY_AFTER_ERROR);
    if (!hash_or_hmac_runs(ctx)) return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_HASH_INIT, ZR_STATE_READY_AFTER_ERROR);
    int32_t rc = hash_update(ctx, data, length);
    if (rc != 0) {
      fprintf(stderr, "hash update fail(%d)\n", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_HASH_UPDATE, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_Hash_Final(CryptoCTX* ctx, unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (out == nullptr || out_length == nullptr)
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ARGUMENT, ZR_STATE_READY_AFTER_ERROR);
    if (!hash_or_hmac_runs(ctx)) return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_HASH_INIT, ZR_STATE_READY_AFTER_ERROR);
    int32_t rc = hash_final(ctx, out, out_length);
    if (rc != 0) {
      report_failed_step("hash_final", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_HASH_FINAL, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_HMAC_Init(CryptoCTX* ctx, int32_t alg, const unsigned char* key,
                                                 int32_t key_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    ctx->algorithm = alg;
    if (ZRCrypt_CheckState(ctx) != 0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
    if (ZRCrypt_CheckMode(ctx) != 0) return ZR_ERR_MODE_REFUSED;
    if (!is_hmac_number(alg)) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
    // A key the caller says has bytes must be there. A negative length is a
    // bad argument except for HMAC-MD5, whose family counts it as the empty key;
    // the other families have no meaning for it.
    if (key == nullptr && key_length > 0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    if (key_length < 0 && alg != ZR_ALG_HMAC_MD5) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    if (hash_or_hmac_runs(ctx)) release_sub_context(ctx);
    int32_t rc = hmac_init(ctx, key, key_length);
    if (rc != 0) {
      report_failed_step("hmac_init", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_HMAC_INIT, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_HMAC_Update(CryptoCTX* ctx, const unsigned char* data, int32_t length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (data == nullptr || length < 1) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    int32_t rc = hmac_update(ctx, data, length);
    if (rc != 0) {
      report_failed_step("hmac_update", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_HMAC_UPDATE, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

extern "C" MORV_EXPORT int32_t ZRCrypt_HMAC_Final(CryptoCTX* ctx, unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (out == nullptr || out_length == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    int32_t rc = hmac_final(ctx, out, out_length);
    if (rc != 0) {
      report_failed_step("hmac_final", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_HMAC_FINAL, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return ZR_OK;
  });
}

// ---- Gates of the one-shot digests (zrcrypt/digests.h) ------------------------------

int32_t crypto::one_shot_gate(CryptoCTX* ctx, int32_t number) {
  if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
  if (!is_hash_number(number) && !is_hmac_number(number))
    return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ALGORITHM, ZR_STATE_READY_AFTER_ERROR);
  // The gates judge the number in `algorithm`; the caller's running hash or
  // HMAC keeps dispatching on its own number afterwards.
  const int32_t running = ctx->algorithm;
  ctx->algorithm = number;
  int32_t rc = ZR_OK;
  if (ZRCrypt_CheckState(ctx) != 0) {
    rc = ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
  } else if (ZRCrypt_CheckMode(ctx) != 0) {
    rc = ZR_ERR_MODE_REFUSED;
  }
  ctx->algorithm = running;
  return rc;
}
