// zrcrypt/digests.h: one-shot digests and PBKDF2 over the module's digest
// table, for the library's other subsystems (C++ only; none of these names
// is exported from the shared library).
//
// None of these functions touches a CryptoCTX: a hash or HMAC that a caller
// runs in a context through the numbered interface goes on undisturbed
// around them. A caller that wants the context's rules (a module whose self
// tests failed serves nothing; the approved-mode gate) asks one_shot_gate
// first. Every state and intermediate value is wiped before they return.
#ifndef ZRCRYPT_DIGESTS_H
#define ZRCRYPT_DIGESTS_H

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <span>

#include "zrcrypt/module.h"

namespace crypto {

using ConstBytes = std::span<const unsigned char>;

// hash_size answers the digest size in bytes of hash number 100-106, or 0
// for any other number.
size_t hash_size(int32_t hash);

// hash_pieces writes the digest of the pieces fed in turn (hash_size bytes)
// to out and answers true; false, with nothing written, for a number
// outside 100-106.
bool hash_pieces(int32_t hash, std::initializer_list<ConstBytes> pieces, unsigned char* out);

// hash_chain replaces the hash_size bytes at t with their digest, count
// times over (t = H(t)), and answers true; false, with t untouched, for a
// number outside 100-106.
bool hash_chain(int32_t hash, unsigned char* t, uint64_t count);

// hmac_once writes the HMAC (RFC 2104) of data under key with hash number
// 100-106 (hash_size bytes) to out and answers true; false, with nothing
// written, for another number.
bool hmac_once(int32_t hash, ConstBytes key, ConstBytes data, unsigned char* out);

// pbkdf2_hmac fills out with PBKDF2 (RFC 8018) keyed with HMAC over hash
// number 100-106: the password is the HMAC key, blocks are numbered from 1
// big-endian after the salt. The keyed inner and outer states are set up
// once and reused for every iteration. Answers true; false, with nothing
// written, for another number, fewer than one iteration or an output of
// more than 2^32 - 1 blocks.
bool pbkdf2_hmac(int32_t hash, ConstBytes password, ConstBytes salt, uint64_t iterations,
                 std::span<unsigned char> out);

// one_shot_gate answers what ZRCrypt_Hash_Init (for 100-106) or
// ZRCrypt_HMAC_Init (for 600-606) would answer about starting that number
// in ctx, and records a refusal in ctx the same way, without starting or
// releasing anything: 0; 1007 null context; 1004 a number of neither kind
// (recorded, state 1009); 1006 the state gate; 1003 the mode gate. The
// context's algorithm number is left as it was.
int32_t one_shot_gate(CryptoCTX* ctx, int32_t number);

}  // namespace crypto

#endif
