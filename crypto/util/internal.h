// Utilities internals: the CP949 tables.
#ifndef CRYPTO_UTIL_INTERNAL_H
#define CRYPTO_UTIL_INTERNAL_H

#include <stdint.h>

namespace crypto::detail {

// Unicode value of the CP949 code (lead, trail) at lead * 256 + trail - 0x8141
// for 0x8141..0xC8FE; 0 for a code without a character.
extern const uint16_t bvcrypto_utf_ksc2uni[18366];
// CP949 code (lead byte high) of the Hangul syllable U+AC00 + i.
extern const uint16_t bvcrypto_utf_uni2ksc[11172];

}  // namespace crypto::detail

#endif
