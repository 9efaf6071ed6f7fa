// The symmetric cipher engine: key schedules, the four modes of operation,
// PKCS padding and the one-shot RC4 calls behind the numbered interface.
#include "common/guard.h"
#include "zrcrypt/cipher.h"

#include "cipher/table.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/ct.h"
#include "zrcrypt/secure.h"

namespace {

using crypto::cipher::BlockCipher;
using crypto::cipher::BlockModes;
using crypto::cipher::StreamCipher;

constexpr int32_t kFirstCipher = ZR_ALG_DES;
constexpr int32_t kLastBlockCipher = ZR_ALG_RC2;

// Chaining state of every mode (allocated zero-filled, wiped on release).
// CBC: `block` is the chaining block of encryption, `prev` the previous
// ciphertext block of decryption. CFB: `block` is the feedback register,
// which holds the keystream block E(feedback) while `used` of its bytes have
// been consumed (0 < used < block size) and the last ciphertext block when
// used is 0. OFB: `block` is the current keystream block, `used` its bytes
// already consumed. `cipher` is the running cipher's table entry; `modes`
// its multi-block functions for this operation, or null.
struct ModeState {
  unsigned char block[64];
  unsigned char prev[64];
  uint32_t used;
  const BlockCipher* cipher;
  const BlockModes* modes;
};

int32_t block_size_of(int32_t cipher) {
  const BlockCipher* c = crypto::cipher::find_block_cipher(cipher);
  return c != nullptr ? static_cast<int32_t>(c->block_size) : 8;
}

bool key_length_supported(int32_t cipher, int32_t length) {
  if (const BlockCipher* c = crypto::cipher::find_block_cipher(cipher)) return crypto::cipher::key_length_ok(*c, length);
  if (const StreamCipher* c = crypto::cipher::find_stream_cipher(cipher)) {
    return length >= c->key_min && length <= c->key_max;
  }
  return false;
}

bool needs_iv(int32_t mode) {
  return mode == ZR_MODE_CTR || mode == ZR_MODE_CBC || mode == ZR_MODE_CFB || mode == ZR_MODE_OFB;
}

void release_operation(CryptoCTX* ctx) {
  if (ctx->keySchedule != nullptr) {
    zr_secure_free(ctx->keySchedule, static_cast<size_t>(ctx->keyScheduleSize));
    ctx->keySchedule = nullptr;
  }
  ctx->keyScheduleSize = 0;
  if (ctx->modeState != nullptr) {
    zr_secure_free(ctx->modeState, sizeof(ModeState));
    ctx->modeState = nullptr;
  }
  ctx->blockEncrypt = nullptr;
  ctx->blockDecrypt = nullptr;
}

// Sets up the key schedule (both halves where the cipher has two) from the
// context's key. CFB and OFB run the block encryption in both directions.
// Answers 0 or 1000.
int32_t setup_schedule(CryptoCTX* ctx, const BlockCipher& cipher, int32_t mode) {
  void* schedule = calloc(1, cipher.schedule_size);
  if (schedule == nullptr) return ZR_ERR_MEMORY;
  ctx->keySchedule = schedule;
  ctx->keyScheduleSize = static_cast<int32_t>(cipher.schedule_size);
  cipher.set_key(schedule, ctx->key, ctx->keyLength, mode == ZR_MODE_CFB || mode == ZR_MODE_OFB);
  ctx->blockEncrypt = cipher.encrypt;
  ctx->blockDecrypt = cipher.decrypt;
  return 0;
}

// Mode set-up: the chaining state from the IV field (the IV given, then zero
// bytes). OFB encrypts its first keystream block at once. Answers 0 or 1000.
int32_t cipher_mode_init(CryptoCTX* ctx, const BlockCipher& cipher) {
  auto* m = static_cast<ModeState*>(calloc(1, sizeof(ModeState)));
  if (m == nullptr) return ZR_ERR_MEMORY;
  ctx->modeState = m;
  const int32_t b = static_cast<int32_t>(cipher.block_size);
  memcpy(m->block, ctx->iv, static_cast<size_t>(b));
  memcpy(m->prev, ctx->iv, static_cast<size_t>(b));
  m->used = 0;
  m->cipher = &cipher;
  m->modes = cipher.modes != nullptr ? cipher.modes() : nullptr;
  if (ctx->cipherMode == ZR_MODE_OFB) {
    if (ctx->blockEncrypt(ctx->keySchedule, m->block, b, m->block) != 0) return ZR_ERR_ENCRYPT;
  }
  return 0;
}

// dst = a ^ b over one block (8 or 16 bytes) in 64-bit words.
inline void xor_block(unsigned char* dst, const unsigned char* a, const unsigned char* b, int32_t n) {
  for (int32_t i = 0; i < n; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    x ^= y;
    memcpy(dst + i, &x, 8);
  }
}

// The multi-block functions of the running operation, when it may use them:
// the cipher has them and the context still holds the cipher's own block
// functions (a holder that put others there has them called block by block).
const BlockModes* fast_modes(const CryptoCTX* ctx, const ModeState* m) {
  if (m->modes == nullptr || ctx->blockEncrypt != m->cipher->encrypt || ctx->blockDecrypt != m->cipher->decrypt) {
    return nullptr;
  }
  return m->modes;
}

// CFB-128 and OFB over any length: the keystream block and the count of its
// used bytes carry over between calls, so every split of the data gives the
// bytes of one pass. Answers 0 or the block function's failure.
int32_t stream_mode(CryptoCTX* ctx, const unsigned char* in, int32_t length, unsigned char* out, bool decrypt) {
  auto* m = static_cast<ModeState*>(ctx->modeState);
  const int32_t b = static_cast<int32_t>(m->cipher->block_size);
  const bool cfb = ctx->cipherMode == ZR_MODE_CFB;
  const ZRBlockFunction enc = ctx->blockEncrypt;
  const void* sched = ctx->keySchedule;
  const BlockModes* fast = fast_modes(ctx, m);
  int32_t i = 0;
  uint32_t used = m->used;
  while (i < length) {
    // Whole blocks at a block boundary go through the multi-block functions.
    if (fast != nullptr && length - i >= b && used == (cfb ? 0u : static_cast<uint32_t>(b))) {
      const size_t blocks = static_cast<size_t>((length - i) / b);
      const crypto::cipher::BlocksFn run = cfb ? (decrypt ? fast->cfb_decrypt : fast->cfb_encrypt) : fast->ofb;
      run(sched, in + i, out + i, blocks, m->block);
      i += static_cast<int32_t>(blocks) * b;
      continue;
    }
    if (cfb) {
      if (used == 0) {
        // The register holds the last ciphertext block: the next keystream
        // block is its encryption.
        if (enc(sched, m->block, b, m->block) != 0) return -1;
      }
      if (used == 0 && length - i >= b) {
        for (int32_t k = 0; k < b; k++) {
          const unsigned char c = decrypt ? in[i + k] : static_cast<unsigned char>(in[i + k] ^ m->block[k]);
          out[i + k] = static_cast<unsigned char>(in[i + k] ^ m->block[k]);
          m->block[k] = c;
        }
        i += b;
        continue;
      }
      const unsigned char c = decrypt ? in[i] : static_cast<unsigned char>(in[i] ^ m->block[used]);
      out[i] = static_cast<unsigned char>(in[i] ^ m->block[used]);
      m->block[used] = c;
      i++;
      used = (used + 1) % static_cast<uint32_t>(b);
    } else {
      if (used == static_cast<uint32_t>(b)) {
        if (enc(sched, m->block, b, m->block) != 0) return -1;
        used = 0;
      }
      out[i] = static_cast<unsigned char>(in[i] ^ m->block[used]);
      i++;
      used++;
    }
    m->used = used;
  }
  m->used = used;
  return 0;
}

// Runs length bytes (whole blocks in CBC and ECB) through the mode.
int32_t run_mode(CryptoCTX* ctx, const unsigned char* in, int32_t length, unsigned char* out, bool decrypt) {
  const int32_t mode = ctx->cipherMode;
  if (mode == ZR_MODE_CFB || mode == ZR_MODE_OFB) return stream_mode(ctx, in, length, out, decrypt);
  auto* m = static_cast<ModeState*>(ctx->modeState);
  const int32_t b = static_cast<int32_t>(m->cipher->block_size);
  const void* sched = ctx->keySchedule;
  if (const BlockModes* fast = fast_modes(ctx, m)) {
    const size_t blocks = static_cast<size_t>(length / b);
    if (mode == ZR_MODE_ECB) {
      (decrypt ? fast->ecb_decrypt : fast->ecb_encrypt)(sched, in, out, blocks, nullptr);
    } else if (decrypt) {
      fast->cbc_decrypt(sched, in, out, blocks, m->prev);
    } else {
      fast->cbc_encrypt(sched, in, out, blocks, m->block);
    }
    return 0;
  }
  if (mode == ZR_MODE_ECB) {
    const ZRBlockFunction fn = decrypt ? ctx->blockDecrypt : ctx->blockEncrypt;
    for (int32_t i = 0; i < length; i += b) {
      if (fn(sched, in + i, b, out + i) != 0) return -1;
    }
    return 0;
  }
  // CBC.
  if (!decrypt) {
    const ZRBlockFunction enc = ctx->blockEncrypt;
    for (int32_t i = 0; i < length; i += b) {
      xor_block(m->block, m->block, in + i, b);
      if (enc(sched, m->block, b, m->block) != 0) return -1;
      memcpy(out + i, m->block, static_cast<size_t>(b));
    }
    return 0;
  }
  const ZRBlockFunction dec = ctx->blockDecrypt;
  unsigned char work[16];
  for (int32_t i = 0; i < length; i += b) {
    memcpy(work, in + i, static_cast<size_t>(b));
    if (dec(sched, work, b, out + i) != 0) return -1;
    xor_block(out + i, out + i, m->prev, b);
    memcpy(m->prev, work, static_cast<size_t>(b));
  }
  zr_secure_wipe(work, sizeof work);
  return 0;
}

bool block_mode(int32_t mode) { return mode == ZR_MODE_CBC || mode == ZR_MODE_ECB; }

bool block_cipher_running(const CryptoCTX* ctx) {
  return ctx->algorithm >= kFirstCipher && ctx->algorithm <= kLastBlockCipher && ctx->keySchedule != nullptr &&
         ctx->modeState != nullptr;
}

// Both gates; answers 0 or the code to return (already recorded).
int32_t pass_gates(CryptoCTX* ctx) {
  if (ZRCrypt_CheckState(ctx) != 0) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_STATE);
  const int32_t mode = ZRCrypt_CheckMode(ctx);
  if (mode != 0) return mode;
  return 0;
}

bool positions_ok(const int32_t* in_offset, int32_t length, const int32_t* out_length) {
  if (in_offset == nullptr || out_length == nullptr) return false;
  if (*in_offset < 0 || *out_length < 0 || length < 0) return false;
  // The positions after the call must stay representable.
  return *in_offset <= INT32_MAX - length && *out_length <= INT32_MAX - length - 32;
}

int32_t update(CryptoCTX* ctx, const unsigned char* in, int32_t* in_offset, int32_t length, unsigned char* out,
               int32_t* out_length, bool decrypt) {
  if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
  if (in == nullptr || out == nullptr || length < 1 || !positions_ok(in_offset, length, out_length)) {
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
  }
  if (!block_cipher_running(ctx)) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
  if (const int32_t gate = pass_gates(ctx); gate != 0) return gate;
  if (block_mode(ctx->cipherMode) && length % block_size_of(ctx->algorithm) != 0) {
    return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
  }
  if (run_mode(ctx, in + *in_offset, length, out + *out_length, decrypt) != 0) {
    // Bytes of a failed decryption are not handed out.
    if (decrypt) zr_secure_wipe(out + *out_length, static_cast<size_t>(length));
    return ZRCrypt_SetErrStateReturn(ctx, decrypt ? ZR_ERR_DECRYPT : ZR_ERR_ENCRYPT, ZR_STATE_READY_AFTER_ERROR);
  }
  *in_offset += length;
  *out_length += length;
  return 0;
}

// Room for the running state of a one-shot stream cipher (RC4: 1032 bytes).
constexpr size_t kStreamStateArea = 1536;

// Runs the stream cipher's keystream, started afresh from the context's key,
// over length bytes. Answers false when the cipher's state does not fit.
bool run_stream(const StreamCipher& c, const CryptoCTX* ctx, const unsigned char* in, unsigned char* out,
                size_t length) {
  if (c.state_size > kStreamStateArea) return false;
  alignas(16) unsigned char state[kStreamStateArea];
  c.set_key(state, ctx->key, ctx->keyLength);
  c.crypt(state, in, out, length);
  zr_secure_wipe(state, c.state_size);
  return true;
}

// One-shot RC4 (cipher 307 only): answers 0, -1 for another cipher or invalid
// padding, 1000 when memory is exhausted.
int32_t cipher_encrypt(CryptoCTX* ctx, const unsigned char* in, int32_t length, unsigned char* out,
                       int32_t* out_length) {
  const StreamCipher* c = crypto::cipher::find_stream_cipher(ctx->algorithm);
  if (c == nullptr) return -1;
  const size_t size = static_cast<size_t>(length) + 33;
  auto* buffer = static_cast<unsigned char*>(calloc(1, size));
  if (buffer == nullptr) return ZR_ERR_MEMORY;
  int32_t n = length;
  if (ctx->padding != 0) {
    appendPAD(buffer, &n, in, length, 8);
  } else {
    memcpy(buffer, in, static_cast<size_t>(length));
  }
  *out_length = n;
  const bool ran = run_stream(*c, ctx, buffer, out, static_cast<size_t>(n));
  zr_secure_free(buffer, size);
  return ran ? 0 : -1;
}

int32_t cipher_decrypt(CryptoCTX* ctx, const unsigned char* in, int32_t length, unsigned char* out,
                       int32_t* out_length) {
  const StreamCipher* c = crypto::cipher::find_stream_cipher(ctx->algorithm);
  if (c == nullptr) return -1;
  if (!run_stream(*c, ctx, in, out, static_cast<size_t>(length))) return -1;
  int32_t n = length;
  if (ctx->padding != 0 && removePAD(out, &n, 8) != 0) {
    zr_secure_wipe(out, static_cast<size_t>(length));
    *out_length = 0;
    return -1;
  }
  *out_length = n;
  return 0;
}

}  // namespace

extern "C" int32_t getBlockSize(int32_t cipher) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t { return block_size_of(cipher); });
}

extern "C" int32_t appendPAD(unsigned char* out, int32_t* out_length, const unsigned char* in, int32_t length,
                             int32_t block_size) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (out == nullptr || out_length == nullptr || length < 0 || (in == nullptr && length > 0) ||
        block_size < 1 || block_size > 255 || length > INT32_MAX - block_size) {
      return -1;
    }
    const int32_t total = (length / block_size + 1) * block_size;
    const int32_t p = total - length;
    if (length > 0 && out != in) memmove(out, in, static_cast<size_t>(length));
    memset(out + length, p, static_cast<size_t>(p));
    *out_length = total;
    return 0;
  });
}

extern "C" int32_t removePAD(const unsigned char* buffer, int32_t* length, int32_t block_size) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (buffer == nullptr || length == nullptr || *length < 1 || block_size < 1 || block_size > 255) return -1;
    namespace ct = crypto::ct;
    const int32_t len = *length;
    const unsigned p = buffer[len - 1];
    // good: 1 <= p <= block size, p <= length, and the last p bytes equal p.
    ct::Mask good = ct::ge(p, 1) & ct::le(p, static_cast<ct::Mask>(block_size)) &
                    ct::le(p, static_cast<ct::Mask>(len));
    const int32_t span = len < block_size ? len : block_size;
    for (int32_t i = 1; i <= span; i++) {
      const ct::Mask in_pad = ct::le(static_cast<ct::Mask>(i), p);
      const ct::Mask same = ct::eq(buffer[len - i], p);
      good &= ~in_pad | same;
    }
    if (ct::value_barrier(good) == 0) return -1;
    *length = len - static_cast<int32_t>(p);
    return 0;
  });
}

extern "C" int32_t ZRCrypt_Cipher_Init(CryptoCTX* ctx, int32_t cipher, int32_t mode, int32_t padding,
                                       const unsigned char* key, int32_t key_length, const unsigned char* iv,
                                       int32_t iv_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (cipher < 1 || mode < 1 || key == nullptr || key_length < 1 || key_length > ZR_KEY_SIZE || iv_length < 0 ||
        iv_length > ZR_IV_SIZE) {
      return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    }
    if (needs_iv(mode) && iv == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    if (cipher < kFirstCipher || cipher > ZR_ALG_RC4) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
    if (mode < ZR_MODE_CBC || mode > ZR_MODE_OFB) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
    // A length the cipher does not take never reaches its key set-up.
    if (!key_length_supported(cipher, key_length)) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);

    const int32_t old_algorithm = ctx->algorithm, old_mode = ctx->cipherMode, old_padding = ctx->padding;
    ctx->algorithm = cipher;
    ctx->cipherMode = mode;
    ctx->padding = padding;
    if (const int32_t gate = pass_gates(ctx); gate != 0) {
      // A refused start leaves a running operation as it was.
      ctx->algorithm = old_algorithm;
      ctx->cipherMode = old_mode;
      ctx->padding = old_padding;
      return gate;
    }

    release_operation(ctx);
    zr_secure_wipe(ctx->key, sizeof ctx->key);
    memcpy(ctx->key, key, static_cast<size_t>(key_length));
    ctx->keyLength = key_length;
    if (iv != nullptr) {
      zr_secure_wipe(ctx->iv, sizeof ctx->iv);
      memcpy(ctx->iv, iv, static_cast<size_t>(iv_length));
      ctx->ivLength = iv_length;
    }
    if (crypto::cipher::find_stream_cipher(cipher) != nullptr) return 0;

    const BlockCipher* entry = crypto::cipher::find_block_cipher(cipher);
    if (entry == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
    int32_t rc = setup_schedule(ctx, *entry, mode);
    if (rc == 0) rc = cipher_mode_init(ctx, *entry);
    if (rc != 0) {
      release_operation(ctx);
      return ZRCrypt_SetErrStateReturn(ctx, rc, ZR_STATE_READY_AFTER_ERROR);
    }
    return 0;
  });
}

extern "C" int32_t ZRCrypt_Cipher_EncryptUpdate(CryptoCTX* ctx, const unsigned char* in, int32_t* in_offset,
                                                int32_t length, unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return update(ctx, in, in_offset, length, out, out_length, false);
  });
}

extern "C" int32_t ZRCrypt_Cipher_DecryptUpdate(CryptoCTX* ctx, const unsigned char* in, int32_t* in_offset,
                                                int32_t length, unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    return update(ctx, in, in_offset, length, out, out_length, true);
  });
}

extern "C" int32_t ZRCrypt_Cipher_EncryptFinalUpdate(CryptoCTX* ctx, const unsigned char* in, int32_t* in_offset,
                                                     int32_t length, unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (in == nullptr || out == nullptr || !positions_ok(in_offset, length, out_length) ||
        (length == 0 && ctx->padding == 0)) {
      return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    }
    if (!block_cipher_running(ctx)) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
    if (const int32_t gate = pass_gates(ctx); gate != 0) return gate;
    const int32_t b = block_size_of(ctx->algorithm);
    if (ctx->padding == 0 && block_mode(ctx->cipherMode) && length % b != 0) {
      return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ARGUMENT);
    }

    const size_t size = static_cast<size_t>(length) + 33;
    auto* buffer = static_cast<unsigned char*>(calloc(1, size));
    if (buffer == nullptr) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_MEMORY);
    int32_t n = length;
    memcpy(buffer, in + *in_offset, static_cast<size_t>(length));
    if (ctx->padding != 0) {
      // The padding completes the last block of the whole operation. In CBC
      // and ECB the updates took whole blocks; in CFB and OFB the bytes
      // already taken from the current keystream block count too, so any
      // split of the data gives the same bytes.
      uint32_t taken = 0;
      if (!block_mode(ctx->cipherMode)) taken = static_cast<ModeState*>(ctx->modeState)->used % static_cast<uint32_t>(b);
      const int32_t p = b - static_cast<int32_t>((taken + static_cast<uint32_t>(length)) % static_cast<uint32_t>(b));
      memset(buffer + length, p, static_cast<size_t>(p));
      n = length + p;
    }
    const int32_t rc = run_mode(ctx, buffer, n, out + *out_length, false);
    zr_secure_free(buffer, size);
    ZRCrypt_Cipher_Final(ctx);
    if (rc != 0) return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ENCRYPT, ZR_STATE_READY_AFTER_ERROR);
    *in_offset += length;
    *out_length += n;
    return 0;
  });
}

extern "C" int32_t ZRCrypt_Cipher_DecryptFinalUpdate(CryptoCTX* ctx, const unsigned char* in, int32_t* in_offset,
                                                     int32_t length, unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (in == nullptr || out == nullptr || length < 1 || !positions_ok(in_offset, length, out_length)) {
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ARGUMENT, ZR_STATE_READY_AFTER_ERROR);
    }
    if (!block_cipher_running(ctx)) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
    if (const int32_t gate = pass_gates(ctx); gate != 0) return gate;
    const int32_t b = block_size_of(ctx->algorithm);
    if (block_mode(ctx->cipherMode) && length % b != 0) {
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ARGUMENT, ZR_STATE_READY_AFTER_ERROR);
    }
    unsigned char* start = out + *out_length;
    if (run_mode(ctx, in + *in_offset, length, start, true) != 0) {
      zr_secure_wipe(start, static_cast<size_t>(length));
      ZRCrypt_Cipher_Final(ctx);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_DECRYPT, ZR_STATE_READY_AFTER_ERROR);
    }
    int32_t n = length;
    const bool padded = ctx->padding != 0;
    ZRCrypt_Cipher_Final(ctx);
    if (padded && removePAD(start, &n, b) != 0) {
      // No plaintext leaves a decryption whose padding is wrong.
      zr_secure_wipe(start, static_cast<size_t>(length));
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_DECRYPT, ZR_STATE_READY_AFTER_ERROR);
    }
    *in_offset += length;
    *out_length += n;
    return 0;
  });
}

extern "C" int32_t ZRCrypt_Cipher_Final(CryptoCTX* ctx) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    release_operation(ctx);
    ctx->algorithm = 0;
    ctx->padding = 0;
    ctx->cipherMode = 0;
    ctx->keyLength = 0;
    ctx->ivLength = 0;
    zr_secure_wipe(ctx->key, sizeof ctx->key);
    zr_secure_wipe(ctx->iv, sizeof ctx->iv);
    return 0;
  });
}

extern "C" int32_t ZRCrypt_Cipher_Encrypt(CryptoCTX* ctx, const unsigned char* in, int32_t length,
                                          unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (const int32_t gate = pass_gates(ctx); gate != 0) return gate;
    if (ctx->algorithm != ZR_ALG_RC4) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
    if (in == nullptr || out == nullptr || out_length == nullptr || length < 1 || length > INT32_MAX - 64) {
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ARGUMENT, ZR_STATE_READY_AFTER_ERROR);
    }
    const int32_t rc = cipher_encrypt(ctx, in, length, out, out_length);
    if (rc != 0) {
      fprintf(stderr, "cipher_encrypt fail(%d)\n", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ENCRYPT, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return 0;
  });
}

extern "C" int32_t ZRCrypt_Cipher_Decrypt(CryptoCTX* ctx, const unsigned char* in, int32_t length,
                                          unsigned char* out, int32_t* out_length) noexcept {
  return crypto::detail::guard_ctx(ctx, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (ctx->algorithm != ZR_ALG_RC4) return ZRCrypt_SetErrReturn(ctx, ZR_ERR_ALGORITHM);
    if (in == nullptr || out == nullptr || out_length == nullptr || length < 1) {
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_ARGUMENT, ZR_STATE_READY_AFTER_ERROR);
    }
    const int32_t rc = cipher_decrypt(ctx, in, length, out, out_length);
    if (rc != 0) {
      fprintf(stderr, "cipher_decrypt fail(%d)\n", rc);
      return ZRCrypt_SetErrStateReturn(ctx, ZR_ERR_DECRYPT, ZR_STATE_READY_AFTER_ERROR);
    }
    ctx->state = ZR_STATE_READY;
    return 0;
  });
}
