/* zrcrypt/selftest.h: the power-up known-answer tests.
 *
 * ZRCrypt_SelfTest (module.h) runs them in this order and stops at the first
 * failure, writing its line to standard error. Each test answers 0 when it
 * passes, else its code: Hash_SelfTest 2001-2006, HMAC_SelfTest 2012-2016,
 * Cipher_SelfTest 2021-2032, Sign_SelfTest 2041, DH_SelfTest 2042,
 * ZRDrbg_hash_SelfTest 1-16 (the failing case). The tests use private
 * records, a private context (the cipher test) and the process-wide DRBG
 * state, which a passing DRBG test leaves wiped. The test data (keys,
 * messages, expected outputs) is compiled in and serves nothing else. */
#ifndef ZRCRYPT_SELFTEST_H
#define ZRCRYPT_SELFTEST_H

#include <stdint.h>

#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

ZRCRYPT_API int32_t Hash_SelfTest(void) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t HMAC_SelfTest(void) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t Cipher_SelfTest(void) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t Sign_SelfTest(void) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t DH_SelfTest(void) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRDrbg_hash_SelfTest(void) ZRCRYPT_NOEXCEPT;

/* Test seam, not exported by the library: while set to a test's code (2001 to
 * 2042, or a DRBG case 1-16), that test compares against a copy of its
 * expected value with one byte changed, as a broken primitive would be seen.
 * 0 restores the normal comparison. */
void zr_selftest_set_fault(int32_t code);

#ifdef __cplusplus
}
#endif

#endif
