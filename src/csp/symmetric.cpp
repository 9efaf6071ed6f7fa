// Symmetric encryption and decryption, streaming and one-shot.
#include <cstdio>
#include <cstring>

#include "bvapi/csp.h"
#include "common/guard.h"
#include "csp/internal.h"
#include "zrcrypt/cipher.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"

using pki::common::run_guarded;
using pki::csp::has_bytes;

namespace {

constexpr int kRoom = 64;  // work-buffer room beyond the input

const char* last_message() {
  const char* text = ZRCrypt_GetLastErrMessage(s_pCryptoCTX);
  return text != nullptr ? text : "";
}

using Step = int32_t (*)(CryptoCTX*, const unsigned char*, int32_t*, int32_t, unsigned char*, int32_t*);

// One streaming step: length bytes of in from *position into a work buffer
// whose bytes are appended to out.
uint32_t stream_step(const _UString* in, int length, int* position, _UString* out, bool final, Step step,
                     const char* failure_format, uint32_t failure) {
  if (in == nullptr || position == nullptr || out == nullptr || length < (final ? 0 : 1) || *position < 0)
    return BVAPI_CSP_ERR_ARGUMENT;
  if (length > 0 && !has_bytes(in)) return BVAPI_CSP_ERR_ARGUMENT;
  // The step reads length bytes from the position: they must lie inside in.
  if (static_cast<int64_t>(*position) + length > (in->value != nullptr ? in->length : 0))
    return BVAPI_CSP_ERR_ARGUMENT;
  if (length > INT32_MAX - kRoom) return BVAPI_CSP_ERR_ARGUMENT;
  crypto::SecureVector<unsigned char> work(static_cast<size_t>(length) + kRoom);
  int32_t produced = 0;
  int32_t offset = *position;
  static const unsigned char kNothing[1] = {0};
  int32_t rc = step(s_pCryptoCTX, in->value != nullptr ? in->value : kNothing, &offset, length, work.data(),
                    &produced);
  if (rc != 0 || produced < 0 || produced > length + kRoom) {
    std::fprintf(stderr, failure_format, last_message(), rc);
    return failure;
  }
  *position = offset;
  if (produced > 0) {
    _UString piece{produced, work.data()};
    if (BVAPI_BIN_Append(out, &piece) != 0) return BVAPI_CSP_ERR_OUTPUT;
  }
  return BVAPI_CSP_OK;
}

uint32_t sym_init(int cipher, int mode, int padding, const _UString* iv, const _UString* key) {
  if (!has_bytes(key)) return BVAPI_CSP_ERR_ARGUMENT;
  const unsigned char* iv_bytes = nullptr;
  int32_t iv_length = 0;
  if (iv != nullptr && iv->value != nullptr && iv->length > 0) {
    iv_bytes = iv->value;
    iv_length = iv->length;
  }
  int32_t rc = ZRCrypt_Cipher_Init(s_pCryptoCTX, cipher, mode, padding, key->value, key->length, iv_bytes, iv_length);
  if (rc != 0) {
    std::fprintf(stderr, "BVAPI_CSP_InitSymEnc fail(%s:%d)\n", last_message(), rc);
    return BVAPI_CSP_ERR_SYM_INIT;
  }
  return BVAPI_CSP_OK;
}

// Ends the cipher operation however the one-shot call leaves.
struct CipherSession {
  ~CipherSession() { ZRCrypt_Cipher_Final(s_pCryptoCTX); }
};

uint32_t one_shot(bool encrypt, int cipher, int mode, int padding, const _UString* iv, const _UString* key,
                  const _UString* in, _UString* out) {
  if (!has_bytes(key) || !has_bytes(in) || out == nullptr) return BVAPI_CSP_ERR_ARGUMENT;
  pki::csp::KeepRunningNumber keep;
  uint32_t rc = sym_init(cipher, mode, padding, iv, key);
  if (rc != 0) return BVAPI_CSP_ERR_SYM_INIT;
  CipherSession session;
  BVAPI_BIN_Reset(out);
  if (cipher == ZR_ALG_RC4) {
    if (in->length > INT32_MAX - kRoom || BVAPI_BIN_Resize(out, in->length + kRoom) != 0) {
      BVAPI_BIN_Reset(out);
      return BVAPI_CSP_ERR_OUTPUT;
    }
    int32_t length = 0;
    int32_t r = encrypt ? ZRCrypt_Cipher_Encrypt(s_pCryptoCTX, in->value, in->length, out->value, &length)
                        : ZRCrypt_Cipher_Decrypt(s_pCryptoCTX, in->value, in->length, out->value, &length);
    if (r != 0 || length < 0 || length > in->length + kRoom) {
      out->length = in->length + kRoom;
      BVAPI_BIN_Reset(out);
      return encrypt ? BVAPI_CSP_ERR_SYM_ENCRYPT : BVAPI_CSP_ERR_SYM_DECRYPT;
    }
    out->length = length;
    return BVAPI_CSP_OK;
  }
  int b = getBlockSize(cipher);
  int length = in->length;
  int position = 0;
  if (encrypt) {
    int rest = length % b;
    if (length >= b) {
      rc = BVAPI_CSP_SymEncUpdate(in, length - rest, &position, out);
      if (rc != 0) {
        BVAPI_BIN_Reset(out);
        return BVAPI_CSP_ERR_SYM_ENCRYPT;
      }
    }
    if (rest > 0 && padding != ZR_PAD_PKCS && (mode == ZR_MODE_CBC || mode == ZR_MODE_ECB)) {
      // Without padding the last partial block of CBC and ECB is filled
      // with zero bytes to a whole block.
      crypto::SecureVector<unsigned char> last(static_cast<size_t>(b), 0);
      std::memcpy(last.data(), in->value + position, static_cast<size_t>(rest));
      _UString block{b, last.data()};
      int start = 0;
      rc = BVAPI_CSP_SymEncFinalUpdate(&block, b, &start, out);
      if (rc != 0) {
        BVAPI_BIN_Reset(out);
        return BVAPI_CSP_ERR_ENC_LAST;
      }
    } else if (rest > 0 || padding == ZR_PAD_PKCS) {
      rc = BVAPI_CSP_SymEncFinalUpdate(in, rest, &position, out);
      if (rc != 0) {
        BVAPI_BIN_Reset(out);
        return BVAPI_CSP_ERR_ENC_LAST;
      }
    }
    return BVAPI_CSP_OK;
  }
  if (length > b) {
    rc = BVAPI_CSP_SymDecUpdate(in, length - b, &position, out);
    if (rc != 0) {
      BVAPI_BIN_Reset(out);
      return BVAPI_CSP_ERR_SYM_DECRYPT;
    }
  }
  rc = BVAPI_CSP_SymDecFinalUpdate(in, length - position, &position, out);
  if (rc != 0) {
    BVAPI_BIN_Reset(out);
    return BVAPI_CSP_ERR_DEC_LAST;
  }
  return BVAPI_CSP_OK;
}

}  // namespace

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymEncInit(int cipher, int mode, int padding, const _UString* iv,
                                                     const _UString* key) noexcept {
  return run_guarded(BVAPI_CSP_ERR_SYM_INIT, [&] { return sym_init(cipher, mode, padding, iv, key); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymDecInit(int cipher, int mode, int padding, const _UString* iv,
                                                     const _UString* key) noexcept {
  return run_guarded(BVAPI_CSP_ERR_SYM_INIT, [&] { return sym_init(cipher, mode, padding, iv, key); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymEncUpdate(const _UString* in, int length, int* position,
                                                       _UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_SYM_ENCRYPT, [&] {
    return stream_step(in, length, position, out, false, ZRCrypt_Cipher_EncryptUpdate,
                       "ZRCrypt_Cipher_EncryptUpdate fail(%s:%d)\n", BVAPI_CSP_ERR_SYM_ENCRYPT);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymEncFinalUpdate(const _UString* in, int length, int* position,
                                                            _UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_SYM_ENCRYPT, [&] {
    return stream_step(in, length, position, out, true, ZRCrypt_Cipher_EncryptFinalUpdate,
                       "BVAPI_CSP_SymEncFinalUpdate fail(%s:%d)\n", BVAPI_CSP_ERR_SYM_ENCRYPT);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymDecUpdate(const _UString* in, int length, int* position,
                                                       _UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_SYM_DECRYPT, [&] {
    return stream_step(in, length, position, out, false, ZRCrypt_Cipher_DecryptUpdate,
                       "BVAPI_CSP_SymDecUpdate fail(%s:%d)\n", BVAPI_CSP_ERR_SYM_DECRYPT);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymDecFinalUpdate(const _UString* in, int length, int* position,
                                                            _UString* out) noexcept {
  return run_guarded(BVAPI_CSP_ERR_SYM_DECRYPT, [&] {
    return stream_step(in, length, position, out, false, ZRCrypt_Cipher_DecryptFinalUpdate,
                       "BVAPI_CSP_SymDecFinalUpdate fail(%s:%d)\n", BVAPI_CSP_ERR_SYM_DECRYPT);
  });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymEncFinal(void) noexcept {
  return static_cast<uint32_t>(ZRCrypt_Cipher_Final(s_pCryptoCTX));
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymDecFinal(void) noexcept {
  return static_cast<uint32_t>(ZRCrypt_Cipher_Final(s_pCryptoCTX));
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymEncrypt(int cipher, int mode, int padding, const _UString* iv,
                                                     const _UString* key, const _UString* in,
                                                     _UString* out) noexcept {
  return run_guarded(
      BVAPI_CSP_ERR_SYM_ENCRYPT, [&] { return one_shot(true, cipher, mode, padding, iv, key, in, out); },
      [&] { BVAPI_BIN_Reset(out); });
}

extern "C" MORV_EXPORT uint32_t BVAPI_CSP_SymDecrypt(int cipher, int mode, int padding, const _UString* iv,
                                                     const _UString* key, const _UString* in,
                                                     _UString* out) noexcept {
  return run_guarded(
      BVAPI_CSP_ERR_SYM_DECRYPT, [&] { return one_shot(false, cipher, mode, padding, iv, key, in, out); },
      [&] { BVAPI_BIN_Reset(out); });
}
