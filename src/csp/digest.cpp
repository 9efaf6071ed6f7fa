// Random bytes, hashes, HMAC, the CBC MAC and block sizes.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bvapi/csp.h"
#include "common/ct.h"
#include "common/guard.h"
#include "csp/internal.h"
#include "zrcrypt/digests.h"
#include "zrcrypt/drbg.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"

using pki::common::run_guarded;
using pki::csp::has_bytes;

namespace {

constexpr int32_t kMaxDigest = 64;

bool readable(const _UString* b) { return b != nullptr && b->value != nullptr && b->length >= 0; }

// The module's answer to one step of the caller's running hash or HMAC: 0,
// or `code` after the step's line ("ZRCrypt_Hash_Init fail(%d)", ...) on
// standard error.
uint32_t step_result(int32_t rc, const char* step, uint32_t code) {
  if (rc == 0) return BVAPI_CSP_OK;
  std::fprintf(stderr, "%s fail(%d)\n", step, rc);
  return code;
}

// Ends the caller's running hash or HMAC with the module's final step and
// hands its value to out (through an area wiped when done). 0; 12001 for a
// null out; `code` when the step fails; 12018 when out cannot be set.
uint32_t finish(int32_t (*final_step)(CryptoCTX*, unsigned char*, int32_t*), _UString* out, uint32_t code) {
  if (out == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
  unsigned char value[kMaxDigest];
  crypto::WipeOnExit wipe(value);
  int32_t length = 0;
  if (final_step(s_pCryptoCTX, value, &length) != 0) return code;
  if (BVAPI_BIN_Set(out, value, length) != 0) return BVAPI_CSP_ERR_OUTPUT;
  return BVAPI_CSP_OK;
}

bool hash_or_hmac_runs(const CryptoCTX* ctx) {
  return ctx != nullptr && ctx->subContext != nullptr &&
         (ctx->subContextKind == ZR_SUB_HASH || ctx->subContextKind == ZR_SUB_HMAC);
}

}  // namespace

// ---- Work of the toolkit's own, beside the caller's running hash or HMAC ----------

uint32_t pki::csp::one_shot_gate(int number) {
  int32_t rc = crypto::one_shot_gate(s_pCryptoCTX, number);
  if (rc == 0) return BVAPI_CSP_OK;
  bool hmac = number >= ZR_ALG_HMAC_MD5 && number <= ZR_ALG_HMAC_SHA512;
  std::fprintf(stderr, hmac ? "ZRCrypt_HMAC_Init fail(%d)\n" : "ZRCrypt_Hash_Init fail(%d)\n", rc);
  return hmac ? BVAPI_CSP_ERR_MAC_INIT : BVAPI_CSP_ERR_HASH_INIT;
}

uint32_t pki::csp::one_shot_hash(int hash, std::initializer_list<std::span<const unsigned char>> pieces,
                                 unsigned char* out, int32_t* length) {
  // Only hash numbers: an HMAC number is refused here as a hash start
  // refuses it.
  uint32_t rc = one_shot_gate(crypto::hash_size(hash) > 0 ? hash : -1);
  if (rc != 0) return rc;
  crypto::hash_pieces(hash, pieces, out);
  *length = static_cast<int32_t>(crypto::hash_size(hash));
  return BVAPI_CSP_OK;
}

pki::csp::KeepRunningNumber::KeepRunningNumber() noexcept {
  if (hash_or_hmac_runs(s_pCryptoCTX)) {
    m_running = s_pCryptoCTX->subContext;
    m_number = s_pCryptoCTX->algorithm;
  }
}

pki::csp::KeepRunningNumber::~KeepRunningNumber() {
  if (m_running != nullptr && hash_or_hmac_runs(s_pCryptoCTX) && s_pCryptoCTX->subContext == m_running)
    s_pCryptoCTX->algorithm = m_number;
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenRandom(int count, _UString* out) noexcept {
  return run_guarded(
      BVAPI_CSP_ERR_RANDOM,
      [&] {
        if (count < 1 || out == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
        if (BVAPI_BIN_Resize(out, count) != 0) {
          BVAPI_BIN_Reset(out);
          return BVAPI_CSP_ERR_OUTPUT;
        }
        if (ZRCrypt_DRBG_GenRandom(s_pCryptoCTX, out->value, count) != 0) {
          out->length = count;
          BVAPI_BIN_Reset(out);
          return BVAPI_CSP_ERR_RANDOM;
        }
        out->length = count;
        return BVAPI_CSP_OK;
      },
      [&] { BVAPI_BIN_Reset(out); });
}

// ---- Hashes ------------------------------------------------------------------

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_HashInit(int hash) noexcept {
  return run_guarded(BVAPI_CSP_ERR_HASH_INIT, [&] {
    return step_result(ZRCrypt_Hash_Init(s_pCryptoCTX, hash), "ZRCrypt_Hash_Init", BVAPI_CSP_ERR_HASH_INIT);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_HashUpdate(const _UString* data) noexcept {
  return run_guarded(BVAPI_CSP_ERR_HASH_UPDATE, [&] {
    if (!readable(data)) return BVAPI_CSP_ERR_ARGUMENT;
    return step_result(ZRCrypt_Hash_Update(s_pCryptoCTX, data->value, data->length), "ZRCrypt_Hash_Update",
                       BVAPI_CSP_ERR_HASH_UPDATE);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_HashFinal(_UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_HASH_FINAL,
                     [&] { return finish(ZRCrypt_Hash_Final, out, BVAPI_CSP_ERR_HASH_FINAL); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenHash(int hash, const _UString* in, _UString* out) noexcept {
  return run_guarded(
      BVAPI_CSP_ERR_HASH_FINAL,
      [&] {
        if (!readable(in) || out == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
        // One shot over the module's digest table: the context's running
        // hash, which the caller may be using, is not touched.
        unsigned char digest[kMaxDigest];
        int32_t length = 0;
        uint32_t rc = pki::csp::one_shot_hash(hash, {{in->value, static_cast<size_t>(in->length)}}, digest, &length);
        if (rc == 0 && BVAPI_BIN_Set(out, digest, length) != 0) rc = BVAPI_CSP_ERR_OUTPUT;
        if (rc != 0) BVAPI_BIN_Reset(out);
        return rc;
      },
      [&] { BVAPI_BIN_Reset(out); });
}

// ---- HMAC ----------------------------------------------------------------------

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_MacInit(int hmac, const _UString* key) noexcept {
  return run_guarded(BVAPI_CSP_ERR_MAC_INIT, [&] {
    if (!has_bytes(key)) return BVAPI_CSP_ERR_ARGUMENT;
    return step_result(ZRCrypt_HMAC_Init(s_pCryptoCTX, hmac, key->value, key->length), "ZRCrypt_HMAC_Init",
                       BVAPI_CSP_ERR_MAC_INIT);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_MacUpdate(const _UString* data) noexcept {
  return run_guarded(BVAPI_CSP_ERR_MAC_INIT, [&] {
    if (!readable(data)) return BVAPI_CSP_ERR_ARGUMENT;
    if (data->length == 0) return BVAPI_CSP_OK;  // nothing to feed
    return step_result(ZRCrypt_HMAC_Update(s_pCryptoCTX, data->value, data->length), "ZRCrypt_HMAC_Update",
                       BVAPI_CSP_ERR_MAC_INIT);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_MacFinal(_UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_MAC_FINAL, [&] { return finish(ZRCrypt_HMAC_Final, out, BVAPI_CSP_ERR_MAC_FINAL); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenMac(int hmac, const _UString* data, const _UString* key,
                                                 _UString* out) noexcept {
  return run_guarded(
      BVAPI_CSP_ERR_MAC_FINAL,
      [&] {
        if (out == nullptr || !has_bytes(key) || !readable(data)) return BVAPI_CSP_ERR_ARGUMENT;
        if (hmac < ZR_ALG_HMAC_MD5 || hmac > ZR_ALG_HMAC_SHA512) {
          // Refused by the start as it always was (its line, its code).
          uint32_t rc = BVAPI_CSP_MacInit(hmac, key);
          BVAPI_BIN_Reset(out);
          return rc != 0 ? rc : BVAPI_CSP_ERR_MAC_INIT;
        }
        // One shot over the module's HMAC: the context's running hash or
        // HMAC, which the caller may be using, is not touched.
        uint32_t rc = pki::csp::one_shot_gate(hmac);
        if (rc != 0) {
          BVAPI_BIN_Reset(out);
          return rc;
        }
        const int hash = hmac - (ZR_ALG_HMAC_MD5 - ZR_ALG_MD5);
        unsigned char mac[kMaxDigest];
        crypto::WipeOnExit wipe(mac);
        crypto::hmac_once(hash, {key->value, static_cast<size_t>(key->length)},
                          {data->value, static_cast<size_t>(data->length)}, mac);
        if (BVAPI_BIN_Set(out, mac, static_cast<int32_t>(crypto::hash_size(hash))) != 0) {
          BVAPI_BIN_Reset(out);
          return BVAPI_CSP_ERR_OUTPUT;
        }
        return BVAPI_CSP_OK;
      },
      [&] { BVAPI_BIN_Reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenMac2(int hmac, int length, const _UString* data, const _UString* key,
                                                  _UString* out) noexcept {
  return run_guarded(
      BVAPI_CSP_ERR_MAC_FINAL,
      [&] {
        if (out == nullptr || length < 1 || length > BVAPI_CSP_GetBlockSize(hmac)) return BVAPI_CSP_ERR_ARGUMENT;
        _UString mac{0, nullptr};
        uint32_t rc = BVAPI_CSP_GenMac(hmac, data, key, &mac);
        if (rc != 0) {
          std::fprintf(stderr, "BVAPI_CSP_GenMac2 fail(%d)\n", static_cast<int>(rc));
          BVAPI_BIN_Reset(out);
          return rc;
        }
        if (mac.length < length) {  // the module gave fewer bytes than its size
          BVAPI_BIN_Reset(&mac);
          BVAPI_BIN_Reset(out);
          return BVAPI_CSP_ERR_MAC_FINAL;
        }
        rc = BVAPI_BIN_Set(out, mac.value, length);
        BVAPI_BIN_Reset(&mac);
        if (rc != 0) BVAPI_BIN_Reset(out);
        return rc;
      },
      [&] { BVAPI_BIN_Reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_VerifyMac(int hmac, const _UString* data, const _UString* key,
                                                    const _UString* expected) noexcept {
  return run_guarded(BVAPI_CSP_ERR_MAC_DIFFERS, [&] {
    if (!has_bytes(expected) || !has_bytes(key) || !readable(data)) return BVAPI_CSP_ERR_ARGUMENT;
    _UString mac{0, nullptr};
    uint32_t rc = BVAPI_CSP_GenMac2(hmac, expected->length, data, key, &mac);
    if (rc != 0) {
      std::fprintf(stderr, "BVAPI_CSP_GenMac fail(%d)\n", static_cast<int>(rc));
      return rc;
    }
    bool same = mac.length == expected->length &&
                pki::common::ct_equal(mac.value, expected->value, static_cast<size_t>(expected->length));
    BVAPI_BIN_Reset(&mac);
    if (!same) {
      std::fprintf(stderr, "MAC is different\n");
      return BVAPI_CSP_ERR_MAC_DIFFERS;
    }
    return BVAPI_CSP_OK;
  });
}

// ---- CBC MAC ---------------------------------------------------------------------

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_GenCbcMac(int cipher, const _UString* data, const _UString* key,
                                                    _UString* out) noexcept {
  return run_guarded(
      BVAPI_CSP_ERR_SYM_ENCRYPT,
      [&] {
        if (out == nullptr || !has_bytes(key) || !readable(data)) return BVAPI_CSP_ERR_ARGUMENT;
        int b = BVAPI_CSP_GetBlockSize(cipher);
        if (b < 1) return BVAPI_CSP_ERR_ARGUMENT;
        // Chaining block by block from a zero block is one CBC encryption
        // under a zero IV of the data followed by zeros up to whole blocks
        // (a whole zero block when the data fills whole blocks); the MAC is
        // its last block.
        size_t n = static_cast<size_t>(data->length);
        size_t padded = (n / static_cast<size_t>(b) + 1) * static_cast<size_t>(b);
        if (padded > INT32_MAX) return BVAPI_CSP_ERR_ARGUMENT;
        crypto::SecureVector<unsigned char> blocks(padded, 0);
        if (n > 0) std::memcpy(blocks.data(), data->value, n);
        std::vector<unsigned char> zero_iv(static_cast<size_t>(b), 0);
        _UString iv{b, zero_iv.data()};
        _UString in{static_cast<int32_t>(padded), blocks.data()};
        _UString encrypted{0, nullptr};
        uint32_t rc = BVAPI_CSP_SymEncrypt(cipher, ZR_MODE_CBC, ZR_PAD_NONE, &iv, key, &in, &encrypted);
        if (rc != 0) {
          std::fprintf(stderr, "BVAPI_CSP_SymEncrypt fail(%d)\n", static_cast<int>(rc));
          BVAPI_BIN_Reset(out);
          return rc;
        }
        if (encrypted.length < b) {
          BVAPI_BIN_Reset(&encrypted);
          BVAPI_BIN_Reset(out);
          return BVAPI_CSP_ERR_SYM_ENCRYPT;
        }
        rc = BVAPI_BIN_Set(out, encrypted.value + encrypted.length - b, b);
        BVAPI_BIN_Reset(&encrypted);
        if (rc != 0) {
          BVAPI_BIN_Reset(out);
          return BVAPI_CSP_ERR_OUTPUT;
        }
        return BVAPI_CSP_OK;
      },
      [&] { BVAPI_BIN_Reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_VerifyCbcMac(int cipher, const _UString* data, const _UString* key,
                                                       const _UString* expected) noexcept {
  return run_guarded(BVAPI_CSP_ERR_MAC_DIFFERS, [&] {
    if (!has_bytes(expected)) return BVAPI_CSP_ERR_ARGUMENT;
    _UString mac{0, nullptr};
    uint32_t rc = BVAPI_CSP_GenCbcMac(cipher, data, key, &mac);
    if (rc != 0) {
      std::fprintf(stderr, "BVAPI_CSP_GenCbcMac fail(%d)\n", static_cast<int>(rc));
      return rc;
    }
    bool same = mac.length == expected->length &&
                pki::common::ct_equal(mac.value, expected->value, static_cast<size_t>(expected->length));
    BVAPI_BIN_Reset(&mac);
    if (!same) {
      std::fprintf(stderr, "MAC is different\n");
      return BVAPI_CSP_ERR_MAC_DIFFERS;
    }
    return BVAPI_CSP_OK;
  });
}

extern "C" MORV_EXPORT int BVAPI_CSP_GetBlockSize(int number) noexcept {
  switch (number) {
    case ZR_ALG_DES:
    case ZR_ALG_3DES:
    case ZR_ALG_RC2:
      return 8;
    case ZR_ALG_AES:
    case ZR_ALG_SEED:
    case ZR_ALG_ARIA:
    case ZR_ALG_MD5:
    case ZR_ALG_HMAC_MD5:
      return 16;
    case ZR_ALG_HAS160:
    case ZR_ALG_SHA1:
    case ZR_ALG_HMAC_HAS160:
    case ZR_ALG_HMAC_SHA1:
      return 20;
    case ZR_ALG_SHA224:
    case ZR_ALG_HMAC_SHA224:
      return 28;
    case ZR_ALG_SHA256:
    case ZR_ALG_HMAC_SHA256:
      return 32;
    case ZR_ALG_SHA384:
    case ZR_ALG_HMAC_SHA384:
      return 48;
    case ZR_ALG_SHA512:
    case ZR_ALG_HMAC_SHA512:
      return 64;
    default:
      return -1;
  }
}
