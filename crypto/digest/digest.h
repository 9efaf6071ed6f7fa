// The module's one table of digests: for each hash its sizes and its start,
// feed and finish functions over a small state. HMAC, the random bit
// generator, RSA's paddings and the numbered interface reach the hashes
// through it; nothing inside the module hashes through a CryptoCTX.
//
// The table depends on the hash families alone (their records and running
// forms), so it sits in the layer right above them.
#ifndef CRYPTO_DIGEST_DIGEST_H
#define CRYPTO_DIGEST_DIGEST_H

#include <stddef.h>
#include <stdint.h>

#include "zrcrypt/hash.h"

namespace crypto::detail {

enum class DigestId : uint8_t { kMd5, kHas160, kSha1, kSha224, kSha256, kSha384, kSha512 };

// DigestState holds the running state of any digest of the table; each
// digest uses the record of its family.
union DigestState {
  zr_md5_context md5;
  zr_has160_context has160;
  zr_sha1_context sha1;
  zr_sha256_context sha256;
  zr_sha512_context sha512;
};

// Digest describes one hash. `state` is a DigestState or the family's own
// record (HMAC records embed it); `final` writes output_size bytes and leaves
// the state finished, not reset (init makes it usable again). None of the
// functions allocate or fail.
struct Digest {
  DigestId id;
  int32_t number;      // the hash number of the numbered interface (100-106)
  size_t output_size;  // bytes
  size_t block_size;   // bytes: 64, or 128 for SHA-384 and SHA-512
  size_t state_size;   // bytes of the record the functions work on
  void (*init)(void* state);
  void (*update)(void* state, const unsigned char* data, size_t length);
  void (*final)(void* state, unsigned char* out);
};

inline constexpr size_t kMaxDigestSize = 64;
inline constexpr size_t kMaxDigestBlock = 128;

// digest answers the table entry of id.
const Digest& digest(DigestId id);

// digest_by_number answers the entry of a hash number (100-106), or null.
const Digest* digest_by_number(int32_t number);

// digest_once writes the digest of one message; its state is wiped.
void digest_once(const Digest& d, unsigned char* out, const unsigned char* data, size_t length);

// digest_chain replaces the output_size bytes at t with their digest, count
// times over (t = H(t)), in one state that is wiped at the end.
void digest_chain(const Digest& d, unsigned char* t, uint64_t count);

// DigestRun is a running digest on the stack, wiped when it goes.
class DigestRun {
 public:
  explicit DigestRun(const Digest& d) noexcept : m_digest(d) { d.init(&m_state); }
  ~DigestRun();
  DigestRun(const DigestRun&) = delete;
  DigestRun& operator=(const DigestRun&) = delete;

  void update(const unsigned char* data, size_t length) { m_digest.update(&m_state, data, length); }
  // final writes output_size bytes and starts the run afresh.
  void final(unsigned char* out) {
    m_digest.final(&m_state, out);
    m_digest.init(&m_state);
  }
  const Digest& digest() const { return m_digest; }

 private:
  const Digest& m_digest;
  DigestState m_state;
};

}  // namespace crypto::detail

#endif
