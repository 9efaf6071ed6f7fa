// Diffie-Hellman internals.
#ifndef CRYPTO_DH_INTERNAL_H
#define CRYPTO_DH_INTERNAL_H

#include "zrcrypt/dh.h"

namespace crypto::detail {

// Reads one number of the wire form at *p, advancing *p; 1152 when fewer than
// 2 bytes remain before end or the length runs beyond end.
int32_t zr_dhm_read_bignum(zrbn_t* X, unsigned char** p, const unsigned char* end);
// 0 when 2 <= X <= P - 2, else 1152.
int32_t zr_dhm_check_range(const zrbn_t* X, const zrbn_t* P);

}  // namespace crypto::detail

#endif
