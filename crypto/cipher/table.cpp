// The cipher table: the entries of the ciphers the engine serves, by number.
#include "cipher/table.h"

namespace crypto::cipher {

namespace {

const BlockCipher* const kBlockCiphers[] = {&kDesCipher,  &kTripleDesCipher, &kAesCipher,
                                            &kSeedCipher, &kAriaCipher,      &kRc2Cipher};

}  // namespace

const BlockCipher* find_block_cipher(int32_t algorithm) {
  for (const BlockCipher* c : kBlockCiphers) {
    if (c->algorithm == algorithm) return c;
  }
  return nullptr;
}

const StreamCipher* find_stream_cipher(int32_t algorithm) {
  return algorithm == kRc4Cipher.algorithm ? &kRc4Cipher : nullptr;
}

}  // namespace crypto::cipher
