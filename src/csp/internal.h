// Helpers shared by the crypto-service facade's source files.
#ifndef MORV_SRC_CSP_INTERNAL_H
#define MORV_SRC_CSP_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "bvapi/bin.h"

namespace pki::csp {

// True when the buffer holds at least one byte.
inline bool has_bytes(const _UString* b) { return b != nullptr && b->value != nullptr && b->length >= 1; }

// Reads the modulus of a DER RSA key and answers its size in bits, or -1.
// private_form: RSAPrivateKey or PrivateKeyInfo; otherwise RSAPublicKey,
// SubjectPublicKeyInfo or a certificate.
int modulus_bits(const unsigned char* der, size_t length, bool private_form);

}  // namespace pki::csp

#endif
