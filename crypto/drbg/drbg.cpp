// Hash_DRBG (NIST SP 800-90A, section 10.1.1) with the module's own entropy
// gathering, and the continuous test of its output.
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "digest/digest.h"
#include "drbg/internal.h"
#include "zrcrypt/hash.h"
#include "zrcrypt/module.h"
#include "zrcrypt/secure.h"

namespace {

InternalState g_state;
// The hooks run by every release of the state (add_release_hook).
crypto::drbg::ReleaseHook* g_release_hooks = nullptr;

// Digest of the generator's internal output block of the most recent
// request, for the continuous test (a digest, so that no output stays here).
unsigned char g_last_block_digest[32];
int g_have_last_block = 0;

// Minimum internal block per request: short requests are compared on this
// many bytes, which makes a chance match negligible.
constexpr int32_t kMinBlock = 16;

struct Params {
  int32_t hash, seed, blocks, out;
};
constexpr Params kParams[] = {
    {101, 55, 3, 20}, {103, 55, 2, 28}, {104, 55, 2, 32}, {105, 111, 3, 48}, {106, 111, 2, 64},
};

// One hash over a list of pieces with the state's hash number, through the
// digest table.
struct Piece {
  const unsigned char* data;
  int32_t length;
};

int32_t hash_pieces(unsigned char* out, int32_t* out_length, const Piece* pieces, size_t count) {
  const crypto::detail::Digest* d = crypto::detail::digest_by_number(g_state.hashNumber);
  if (d == nullptr) {
    if (out_length != nullptr) *out_length = 0;
    return -1;
  }
  crypto::detail::DigestRun run(*d);
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].length > 0) run.update(pieces[i].data, static_cast<size_t>(pieces[i].length));
  }
  run.final(out);
  if (out_length != nullptr) *out_length = static_cast<int32_t>(d->output_size);
  return 0;
}

// (a + b) mod 2^(8n) for big-endian numbers; b has bn <= n bytes.
void add_into(unsigned char* a, int32_t n, const unsigned char* b, int32_t bn) {
  unsigned carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    unsigned s = a[n - 1 - i] + carry + (i < bn ? b[bn - 1 - i] : 0u);
    a[n - 1 - i] = static_cast<unsigned char>(s);
    carry = s >> 8;
  }
}

// Hash_df(pieces) of exactly the seed length into out.
int32_t hash_df(unsigned char* out, const Piece* pieces, size_t count) {
  const int32_t n = g_state.seedLength;
  unsigned char bits[4];
  ZRDrbg_util_convertIntToBin(bits, static_cast<uint32_t>(8 * n));
  unsigned char temp[3 * 64];
  crypto::WipeOnExit wipe_temp(temp);
  Piece all[8];
  if (count > 6) return ZRDRBG_ERR_ARGUMENT;
  int32_t produced = 0;
  for (int32_t i = 1; i <= g_state.blockCount; ++i) {
    unsigned char counter = static_cast<unsigned char>(i);
    all[0] = {&counter, 1};
    all[1] = {bits, 4};
    for (size_t k = 0; k < count; ++k) all[2 + k] = pieces[k];
    int32_t len = 0;
    int32_t rc = hash_pieces(temp + produced, &len, all, 2 + count);
    if (rc != 0) return rc;
    produced += len;
  }
  if (produced < n) return ZRDRBG_ERR_OTHER;
  std::memcpy(out, temp, static_cast<size_t>(n));
  return 0;
}

int32_t derive_c() {
  unsigned char zero = 0x00;
  Piece p[2] = {{&zero, 1}, {g_state.V, g_state.seedLength}};
  int32_t rc = hash_df(g_state.C, p, 2);
  if (rc == 0) g_state.cLength = g_state.seedLength;
  return rc;
}

}  // namespace

namespace crypto::drbg {

InternalState& state() { return g_state; }

void add_release_hook(ReleaseHook& hook) {
  if (hook.added) return;
  hook.next = g_release_hooks;
  hook.added = true;
  g_release_hooks = &hook;
}

}  // namespace crypto::drbg

extern "C" {

MORV_EXPORT void ZRDrbg_util_convertIntToBin(unsigned char out[4], uint32_t value) noexcept {
  crypto::detail::guard_void([&] {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
  });
}

MORV_EXPORT int32_t ZRDrbg_util_addInput(unsigned char** buffer, int32_t* length,
                                         const unsigned char* bytes, int32_t n) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (buffer == nullptr || length == nullptr) return ZRDRBG_ERR_ARGUMENT;
    if (n < 1 || bytes == nullptr) return ZRDRBG_ERR_EMPTY_INPUT;
    int32_t old = *buffer ? *length : 0;
    auto* grown = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(old) + n));
    if (grown == nullptr) return ZRDRBG_ERR_MEMORY;
    if (old > 0) std::memcpy(grown, *buffer, static_cast<size_t>(old));
    std::memcpy(grown + old, bytes, static_cast<size_t>(n));
    if (*buffer != nullptr) zr_secure_free(*buffer, static_cast<size_t>(old));
    *buffer = grown;
    *length = old + n;
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_util_zerorizeMemory(unsigned char* buffer, int32_t length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (buffer == nullptr || length < 1) return ZRDRBG_ERR_EMPTY_RELEASE;
    zr_secure_free(buffer, static_cast<size_t>(length));
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_setAdministrativeInfo(int32_t hash) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    for (const Params& p : kParams) {
      if (p.hash != hash) continue;
      g_state.hashNumber = hash;
      g_state.seedLength = p.seed;
      g_state.cLength = p.seed;
      g_state.blockCount = p.blocks;
      g_state.entropyLength = ZRDRBG_ENTROPY_BYTES;
      g_state.nonceLength = ZRDRBG_ENTROPY_BYTES;
      g_state.outputLength = p.out;
      return 0;
    }
    return ZRDRBG_ERR_HASH;
  });
}

MORV_EXPORT void ZRDrbg_hash_release(void) noexcept {
  crypto::detail::guard_void([&] {
    crypto::wipe_object(g_state);
    zr_secure_wipe(g_last_block_digest, sizeof g_last_block_digest);
    g_have_last_block = 0;
    // Whatever derives from this generator's output goes with it.
    for (crypto::drbg::ReleaseHook* h = g_release_hooks; h != nullptr; h = h->next) h->run();
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_IsNotFirst(void) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t { return g_state.instantiated; });
}

MORV_EXPORT int32_t ZRDrbg_hash_SelfTestinit(int32_t hash) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    ZRDrbg_hash_release();
    g_state.hashNumber = hash;
    return ZRDrbg_hash_setAdministrativeInfo(hash);
  });
}

MORV_EXPORT void ZRDrbg_hash_setPredictionResistance(int32_t on) noexcept {
  crypto::detail::guard_void([&] {
    g_state.predictionResistance = on ? 1 : 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_hashing(unsigned char* out, int32_t* out_length,
                                        const unsigned char* data, int32_t length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr || (data == nullptr && length > 0) || length < 0) return ZRDRBG_ERR_ARGUMENT;
    Piece p{data, length};
    return hash_pieces(out, out_length, &p, 1);
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_hashDf(unsigned char* out, int32_t length, unsigned char* buffer,
                                       int32_t buffer_length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (out == nullptr || buffer == nullptr || buffer_length < 1 || length < 1) {
      return ZRDRBG_ERR_ARGUMENT;
    }
    unsigned char temp[3 * 64];
    crypto::WipeOnExit wipe_temp(temp);
    int32_t produced = 0;
    for (int32_t i = 0; i < g_state.blockCount; ++i) {
      buffer[0] = static_cast<unsigned char>(buffer[0] + 1);
      int32_t len = 0;
      int32_t rc = ZRDrbg_hash_hashing(temp + produced, &len, buffer, buffer_length);
      if (rc != 0) return rc;
      produced += len;
    }
    if (length > produced) return ZRDRBG_ERR_ARGUMENT;
    std::memcpy(out, temp, static_cast<size_t>(length));
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_seeding(const unsigned char* entropy, int32_t entropy_length,
                                        const unsigned char* nonce, int32_t nonce_length,
                                        const unsigned char* pers, int32_t pers_length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (g_state.seedLength <= 0) return ZRDRBG_ERR_HASH;
    if (entropy == nullptr || entropy_length < 1) return ZRDRBG_ERR_EMPTY_INPUT;
    Piece p[3] = {{entropy, entropy_length},
                  {nonce, nonce ? nonce_length : 0},
                  {pers, pers ? pers_length : 0}};
    int32_t rc = hash_df(g_state.V, p, 3);
    if (rc == 0) rc = derive_c();
    if (rc != 0) return rc;
    g_state.reseedCounter = 1;
    g_state.instantiated = 1;
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_init(int32_t hash, const unsigned char* pers, int32_t pers_length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    ZRDrbg_hash_release();
    g_state.hashNumber = hash;
    int32_t rc = ZRDrbg_hash_setAdministrativeInfo(hash);
    if (rc != 0) {
      ZRDrbg_hash_release();
      return rc;
    }
    const size_t elen = static_cast<size_t>(g_state.entropyLength);
    const size_t nlen = static_cast<size_t>(g_state.nonceLength);
    crypto::SecureVector<unsigned char> entropy(elen), nonce(nlen);
    rc = ZRDrbg_entropy_getEntropy(entropy.data(), static_cast<int32_t>(elen));
    if (rc == 0) rc = ZRDrbg_entropy_getNonce(nonce.data(), static_cast<int32_t>(nlen));
    if (rc == 0) {
      rc = ZRDrbg_hash_seeding(entropy.data(), static_cast<int32_t>(elen), nonce.data(),
                               static_cast<int32_t>(nlen), pers, pers_length);
    }
    if (rc != 0) ZRDrbg_hash_release();
    return rc;
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_initSecure(int32_t hash, const unsigned char* pers,
                                           int32_t pers_length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    int32_t rc = ZRDrbg_hash_init(hash, pers, pers_length);
    if (rc == 0) g_state.predictionResistance = 1;
    return rc;
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_reseed(const unsigned char* entropy, int32_t entropy_length,
                                       const unsigned char* add, int32_t add_length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (!g_state.instantiated) return ZRDRBG_ERR_OTHER;
    if (entropy == nullptr || entropy_length < 1) return ZRDRBG_ERR_EMPTY_INPUT;
    // The seed material 0x01 || V || entropy || additional input, built in a
    // growing buffer that is wiped when released.
    unsigned char* material = nullptr;
    int32_t mlen = 0;
    const unsigned char one = 0x01;
    int32_t rc = ZRDrbg_util_addInput(&material, &mlen, &one, 1);
    if (rc == 0) rc = ZRDrbg_util_addInput(&material, &mlen, g_state.V, g_state.seedLength);
    if (rc == 0) rc = ZRDrbg_util_addInput(&material, &mlen, entropy, entropy_length);
    if (rc == 0 && add != nullptr && add_length > 0) {
      rc = ZRDrbg_util_addInput(&material, &mlen, add, add_length);
    }
    if (rc == 0) {
      Piece p{material, mlen};
      rc = hash_df(g_state.V, &p, 1);
    }
    if (material != nullptr) ZRDrbg_util_zerorizeMemory(material, mlen);
    if (rc == 0) rc = derive_c();
    if (rc == 0) g_state.reseedCounter = 1;
    return rc;
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_internalRenewel(void) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    const int32_t n = g_state.seedLength;
    unsigned char three = 0x03;
    unsigned char H[64];
    crypto::WipeOnExit wipe_h(H);
    Piece p[2] = {{&three, 1}, {g_state.V, n}};
    int32_t hlen = 0;
    int32_t rc = hash_pieces(H, &hlen, p, 2);
    if (rc != 0) return rc;
    unsigned char counter[4];
    ZRDrbg_util_convertIntToBin(counter, static_cast<uint32_t>(g_state.reseedCounter));
    add_into(g_state.V, n, H, hlen);
    add_into(g_state.V, n, g_state.C, g_state.cLength);
    add_into(g_state.V, n, counter, 4);
    g_state.reseedCounter += 1;
    return 0;
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_genRandomBit(unsigned char* out, int32_t count,
                                             const unsigned char* add, int32_t add_length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (!g_state.instantiated) return ZRDRBG_ERR_OTHER;
    if (out == nullptr || count < 1) return ZRDRBG_ERR_ARGUMENT;
    const int32_t n = g_state.seedLength;
    int32_t rc = 0;
    if (add != nullptr && add_length > 0) {
      unsigned char two = 0x02;
      unsigned char w[64];
      crypto::WipeOnExit wipe_w(w);
      Piece p[3] = {{&two, 1}, {g_state.V, n}, {add, add_length}};
      int32_t wlen = 0;
      rc = hash_pieces(w, &wlen, p, 3);
      if (rc != 0) return rc;
      add_into(g_state.V, n, w, wlen);
    }
    // Hashgen: successive hashes of V, V + 1, V + 2, ...
    unsigned char data[ZRDRBG_MAX_SEED_BYTES];
    unsigned char block[64];
    crypto::WipeOnExit wipe_data(data);
    crypto::WipeOnExit wipe_block(block);
    std::memcpy(data, g_state.V, static_cast<size_t>(n));
    const unsigned char one = 1;
    int32_t done = 0;
    while (done < count) {
      Piece p{data, n};
      int32_t blen = 0;
      rc = hash_pieces(block, &blen, &p, 1);
      if (rc != 0) return rc;
      int32_t take = count - done < blen ? count - done : blen;
      std::memcpy(out + done, block, static_cast<size_t>(take));
      done += take;
      add_into(data, n, &one, 1);
    }
    return ZRDrbg_hash_internalRenewel();
  });
}

MORV_EXPORT int32_t ZRDrbg_hash_genRandom(unsigned char* out, int32_t count,
                                          const unsigned char* add, int32_t add_length) noexcept {
  return crypto::detail::guard(int32_t{ZRDRBG_ERR_MEMORY}, [&]() -> int32_t {
    if (!g_state.instantiated) return ZRDRBG_ERR_OTHER;
    if (out == nullptr || count < 1) return ZRDRBG_ERR_ARGUMENT;
    const size_t elen = static_cast<size_t>(g_state.entropyLength);
    crypto::SecureVector<unsigned char> entropy(elen);
    int32_t rc;
    if (g_state.predictionResistance) {
      for (int round = 0; round < 2; ++round) {
        rc = ZRDrbg_entropy_getEntropy(entropy.data(), static_cast<int32_t>(elen));
        if (rc == 0) rc = ZRDrbg_hash_reseed(entropy.data(), static_cast<int32_t>(elen), add, add_length);
        if (rc == 0) rc = ZRDrbg_hash_genRandomBit(out, count, nullptr, 0);
        if (rc != 0) return rc;
      }
      return 0;
    }
    if (g_state.reseedCounter > 999) {
      rc = ZRDrbg_entropy_getEntropy(entropy.data(), static_cast<int32_t>(elen));
      if (rc == 0) rc = ZRDrbg_hash_reseed(entropy.data(), static_cast<int32_t>(elen), add, add_length);
      if (rc != 0) return rc;
    }
    if (ZRDrbg_hash_genRandomBit(out, count, add, add_length) != 0) return -1;
    rc = ZRDrbg_entropy_getEntropy(entropy.data(), static_cast<int32_t>(elen));
    if (rc == 0) rc = ZRDrbg_hash_reseed(entropy.data(), static_cast<int32_t>(elen), add, add_length);
    if (rc == 0) rc = ZRDrbg_entropy_getEntropy(entropy.data(), static_cast<int32_t>(elen));
    if (rc == 0) {
      crypto::SecureVector<unsigned char> discard(elen);
      rc = ZRDrbg_hash_genRandomBit(discard.data(), static_cast<int32_t>(elen), add, add_length);
    }
    return rc;
  });
}

MORV_EXPORT int32_t _ZRCrypt_DRBG_GenRandom(unsigned char* out, int32_t count) noexcept {
  return crypto::detail::guard(int32_t{ZR_ERR_DRBG_GENERATE}, [&]() -> int32_t {
    if (out == nullptr || count < 1) return ZR_ERR_ARGUMENT;
    if (!ZRDrbg_hash_IsNotFirst()) {
      if (ZRDrbg_hash_initSecure(ZR_ALG_SHA256, nullptr, 0) != 0) {
        ZRDrbg_hash_release();
        return ZR_ERR_DRBG_INSTANTIATE;
      }
    }
    // Generate at least kMinBlock bytes: Hashgen's output for fewer bytes is
    // a prefix of it, so the caller's bytes are unchanged, and the
    // continuous test always compares blocks long enough to differ.
    const int32_t n = count < kMinBlock ? kMinBlock : count;
    crypto::SecureVector<unsigned char> block(static_cast<size_t>(n));
    if (ZRDrbg_hash_genRandom(block.data(), n, nullptr, 0) != 0) return ZR_ERR_DRBG_GENERATE;
    std::memcpy(out, block.data(), static_cast<size_t>(count));
    sha256(g_last_block_digest, block.data(), static_cast<uint32_t>(kMinBlock));
    g_have_last_block = 1;
    return 0;
  });
}

MORV_EXPORT int32_t ZRCrypt_RandomOverlapTest(CryptoCTX* ctx, const unsigned char* output,
                                              int32_t count) noexcept {
  return crypto::detail::guard(int32_t{-1}, [&]() -> int32_t {
    if (ctx == nullptr) return ZR_ERR_NULL_CONTEXT;
    if (ctx->state != ZR_STATE_CONDITIONAL_TEST) return ZR_ERR_STATE;
    if (output == nullptr || count < 1) return -1;
    if (!g_have_last_block) return -1;
    unsigned char previous[32];
    crypto::WipeOnExit wipe_previous(previous);
    std::memcpy(previous, g_last_block_digest, sizeof previous);
    auto* fresh = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(count), 1));
    if (fresh == nullptr) return -1;
    int32_t rc = _ZRCrypt_DRBG_GenRandom(fresh, count);
    int32_t answer = 0;
    if (rc != 0) {
      answer = -1;
    } else if (std::memcmp(previous, g_last_block_digest, sizeof previous) == 0) {
      answer = -1;
    } else if (count >= 8 && std::memcmp(fresh, output, static_cast<size_t>(count)) == 0) {
      answer = -1;
    }
    zr_secure_free(fresh, static_cast<size_t>(count));
    return answer;
  });
}


}  // extern "C"
