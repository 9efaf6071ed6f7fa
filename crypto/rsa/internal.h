// Internal pieces of the RSA engine.
#ifndef MORV_CRYPTO_RSA_INTERNAL_H
#define MORV_CRYPTO_RSA_INTERNAL_H

#include <cstdint>

#include "zrcrypt/rsa.h"

namespace crypto::rsa {

// Hash dispatch of the paddings (module hash numbers 101, 102, 104-106).
int32_t md_size(int32_t id);
int32_t md(int32_t id, const unsigned char* data, int32_t len, unsigned char* out);
// XORs MGF1(src) with hash id into dlen bytes of dst.
int32_t mgf_mask(unsigned char* dst, int32_t dlen, const unsigned char* src, int32_t slen,
                 int32_t id);

// Wipes the process-wide blinding values (a release hook of the DRBG state).
void wipe_blinding();

}  // namespace crypto::rsa

#endif
