// HMAC (RFC 2104) over any digest of the table: the padded keys, the outer
// hash, and a running HMAC for the numbered interface.
#ifndef CRYPTO_HMAC_INTERNAL_H
#define CRYPTO_HMAC_INTERNAL_H

#include <stddef.h>

#include "digest/digest.h"

namespace crypto::detail {

// hmac_pads writes the inner and outer padded keys (block_size bytes each):
// the key filled up with zero bytes, or its digest when it is longer than
// the block, XORed with 0x36 and 0x5c. Temporaries are wiped.
void hmac_pads(const Digest& d, const unsigned char* key, size_t key_length, unsigned char* ipad,
               unsigned char* opad);

// hmac_outer ends the inner hash running in `state`, then runs
// H(opad || inner digest) in the same state and writes output_size bytes.
void hmac_outer(const Digest& d, void* state, const unsigned char* opad, unsigned char* out);

// Hmac is a running HMAC over one digest; callers wipe it when done.
struct Hmac {
  const Digest* digest;
  DigestState state;
  unsigned char opad[kMaxDigestBlock];
};

// hmac_start keys the record and starts its inner hash.
void hmac_start(Hmac& h, const Digest& d, const unsigned char* key, size_t key_length);
inline void hmac_update(Hmac& h, const unsigned char* data, size_t length) {
  h.digest->update(&h.state, data, length);
}
// hmac_finish writes the digest's output_size bytes.
inline void hmac_finish(Hmac& h, unsigned char* out) { hmac_outer(*h.digest, &h.state, h.opad, out); }

// HmacKey is an HMAC key made ready for many messages: the inner and the
// outer hash each past its padded key, so that a short message costs the
// compressions of its own blocks and of the inner digest only (two for
// PBKDF2's 20-byte messages under SHA-1, instead of four). Callers wipe it.
struct HmacKey {
  const Digest* digest;
  DigestState inner;
  DigestState outer;
};

// hmac_set_key readies the record for the key; temporaries are wiped.
void hmac_set_key(HmacKey& k, const Digest& d, const unsigned char* key, size_t key_length);

// hmac_with_key writes the HMAC of a || b (b may be empty) under the key,
// output_size bytes, working in `work`, which the caller wipes. out may
// be a or b.
void hmac_with_key(const HmacKey& k, DigestState& work, const unsigned char* a, size_t a_length,
                   const unsigned char* b, size_t b_length, unsigned char* out);

}  // namespace crypto::detail

#endif
