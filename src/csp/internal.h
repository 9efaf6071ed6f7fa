// Helpers shared by the crypto-service facade's source files.
#ifndef MORV_SRC_CSP_INTERNAL_H
#define MORV_SRC_CSP_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "bvapi/bin.h"

namespace pki::csp {

// True when the buffer holds at least one byte.
inline bool has_bytes(const _UString* b) { return b != nullptr && b->value != nullptr && b->length >= 1; }

// Reads the modulus of a DER RSA key and answers its size in bits, or -1.
// private_form: RSAPrivateKey or PrivateKeyInfo; otherwise RSAPublicKey,
// SubjectPublicKeyInfo or a certificate.
int modulus_bits(const unsigned char* der, size_t length, bool private_form);

// one_shot_gate answers 0 when the facade's context would start hash
// (100-106) or HMAC (600-606) number `number`; otherwise it writes the
// start's line ("ZRCrypt_Hash_Init fail(%d)\n" or "ZRCrypt_HMAC_Init
// fail(%d)\n") to standard error and answers 12027 or 12019, as a refused
// BVAPI_CSP_HashInit or BVAPI_CSP_MacInit would. Nothing is started or
// released in the context.
uint32_t one_shot_gate(int number);

// one_shot_hash writes the digest of the pieces fed in turn under hash
// number `hash` to out (64 bytes of room; *length receives the size)
// through the crypto module's digest table, after one_shot_gate. A hash or
// HMAC that a caller runs in the context goes on undisturbed. 0 or
// one_shot_gate's code.
uint32_t one_shot_hash(int hash, std::initializer_list<std::span<const unsigned char>> pieces, unsigned char* out,
                       int32_t* length);

// KeepRunningNumber: the start and the end of a signing, RSA or cipher
// operation overwrite the context's algorithm number, on which the module's
// hash and HMAC calls dispatch. Declared before a one-shot operation
// starts, it puts back, when the operation is over, the number of a hash or
// HMAC that ran in the context when it began, so that the caller's running
// hash or HMAC goes on around the call.
class KeepRunningNumber {
 public:
  KeepRunningNumber() noexcept;
  ~KeepRunningNumber();
  KeepRunningNumber(const KeepRunningNumber&) = delete;
  KeepRunningNumber& operator=(const KeepRunningNumber&) = delete;

 private:
  const void* m_running = nullptr;  // the running hash or HMAC state, or null
  int32_t m_number = 0;
};

}  // namespace pki::csp

#endif
