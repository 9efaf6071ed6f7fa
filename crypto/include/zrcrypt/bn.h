/* zrcrypt/bn.h: multi-precision integers of the crypto module (zrbn_).
 *
 * A zrbn_t is a signed integer of any size held in 64-bit limbs, least
 * significant first. Storage comes from malloc, is always zero-filled, and is
 * wiped before it is released or replaced, so secret values (RSA primes,
 * private exponents) never linger on the heap. Every function that can fail
 * returns one of the ZRBN_ERR_ codes (0 is success); a failed operation may
 * leave its result partly written, but refusals of bad input (4, 10, 12)
 * happen before anything is written. A result may be the same record as an
 * operand unless a comment says otherwise. Not thread safe: the random
 * functions draw from the process-wide module DRBG. */
#ifndef ZRCRYPT_BN_H
#define ZRCRYPT_BN_H

#include <stdint.h>
#include <stdio.h>

#ifndef ZRCRYPT_API
#ifdef MORV_EXPORT
#define ZRCRYPT_API MORV_EXPORT
#else
#define ZRCRYPT_API
#endif
#endif

#ifndef ZRCRYPT_NOEXCEPT
#ifdef __cplusplus
#define ZRCRYPT_NOEXCEPT noexcept
#else
#define ZRCRYPT_NOEXCEPT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZRBN_OK = 0,
  ZRBN_ERR_ALLOC = 1,          /* no storage for limbs */
  ZRBN_ERR_FILE = 2,           /* a text file was not read or written completely */
  ZRBN_ERR_BAD_INPUT = 4,      /* radix, modulus, prime size or exponent refused */
  ZRBN_ERR_INVALID_CHAR = 6,   /* a character is not a digit of the radix */
  ZRBN_ERR_BUFFER_TOO_SMALL = 8,
  ZRBN_ERR_NEGATIVE = 10,      /* a negative value where none is allowed */
  ZRBN_ERR_DIV_BY_ZERO = 12,
  ZRBN_ERR_NOT_ACCEPTABLE = 14,/* no inverse exists, or not a prime */
  ZRBN_ERR_DRBG = 1028         /* the module DRBG failed while filling a number */
};

typedef uint64_t zrbn_limb;

/* One integer: sign +1 or -1 (zero may carry either), the number of limbs
 * allocated (a capacity, never shrunk), the limbs (owned) or null. */
typedef struct zrbn_t {
  int32_t s;
  int32_t n;
  zrbn_limb* p;
} zrbn_t;

/* Random byte source of zrbn_fill_random: each call gives one byte in the low
 * byte of its result. */
typedef int (*zrbn_rng_fn)(void* p_rng);

/* ---- Storage ------------------------------------------------------------- */
/* zrbn_init sets each integer of the null-terminated list to +0 with no
 * storage. zrbn_free wipes and frees the limbs of each and resets it. */
ZRCRYPT_API void zrbn_init(zrbn_t* X, ...) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API void zrbn_free(zrbn_t* X, ...) ZRCRYPT_NOEXCEPT;
/* zrbn_grow makes room for at least nblimbs limbs (new limbs zero). 0 or 1. */
ZRCRYPT_API int32_t zrbn_grow(zrbn_t* X, int32_t nblimbs) ZRCRYPT_NOEXCEPT;
/* zrbn_copy: X = Y (X may be Y). */
ZRCRYPT_API int32_t zrbn_copy(zrbn_t* X, const zrbn_t* Y) ZRCRYPT_NOEXCEPT;
/* zrbn_swap exchanges the two records' contents. */
ZRCRYPT_API void zrbn_swap(zrbn_t* X, zrbn_t* Y) ZRCRYPT_NOEXCEPT;
/* zrbn_lset: X = z. */
ZRCRYPT_API int32_t zrbn_lset(zrbn_t* X, int32_t z) ZRCRYPT_NOEXCEPT;

/* ---- Measures ------------------------------------------------------------ */
/* zrbn_lsb: index of the lowest set bit (0 for zero). zrbn_msb: number of
 * significant bits. zrbn_size: number of significant bytes. */
ZRCRYPT_API int32_t zrbn_lsb(const zrbn_t* X) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_msb(const zrbn_t* X) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_size(const zrbn_t* X) ZRCRYPT_NOEXCEPT;

/* ---- Conversions --------------------------------------------------------- */
/* zrbn_read_binary: X = the unsigned big-endian number in buf. */
ZRCRYPT_API int32_t zrbn_read_binary(zrbn_t* X, const unsigned char* buf, int32_t buflen) ZRCRYPT_NOEXCEPT;
/* zrbn_write_binary writes |X| big-endian, right-aligned in exactly buflen
 * bytes; 8 (buf untouched) when |X| needs more. */
ZRCRYPT_API int32_t zrbn_write_binary(const zrbn_t* X, unsigned char* buf, int32_t buflen) ZRCRYPT_NOEXCEPT;
/* zrbn_read_string reads digits of radix 2..16 ("-" first for a negative
 * value; an empty text is zero). 4 for a bad radix, 6 for a bad digit. */
ZRCRYPT_API int32_t zrbn_read_string(zrbn_t* X, int32_t radix, const char* s) ZRCRYPT_NOEXCEPT;
/* zrbn_write_string writes X in radix 2..16 with a terminating NUL (radix 16:
 * upper-case byte pairs, zero is "00"). When *slen is below the room needed
 * (minus sign included) it receives that room and 8 is answered; otherwise it
 * receives the characters written including the NUL. */
ZRCRYPT_API int32_t zrbn_write_string(const zrbn_t* X, int32_t radix, char* s, int32_t* slen) ZRCRYPT_NOEXCEPT;
/* zrbn_read_file reads the number at the end of one line of the stream. */
ZRCRYPT_API int32_t zrbn_read_file(zrbn_t* X, int32_t radix, FILE* fin) ZRCRYPT_NOEXCEPT;
/* zrbn_write_file writes the prefix (may be null) and X followed by CR LF to
 * the stream, or to standard output when the stream is null. */
ZRCRYPT_API int32_t zrbn_write_file(const char* prefix, const zrbn_t* X, int32_t radix, FILE* fout) ZRCRYPT_NOEXCEPT;

/* ---- Shifts and comparisons ---------------------------------------------- */
ZRCRYPT_API int32_t zrbn_shift_l(zrbn_t* X, int32_t count) ZRCRYPT_NOEXCEPT;
/* zrbn_shift_r: |X| / 2^count truncated, the sign kept. */
ZRCRYPT_API int32_t zrbn_shift_r(zrbn_t* X, int32_t count) ZRCRYPT_NOEXCEPT;
/* Comparisons answer 1, -1 or 0. */
ZRCRYPT_API int32_t zrbn_cmp_abs(const zrbn_t* X, const zrbn_t* Y) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_cmp_zrbn(const zrbn_t* X, const zrbn_t* Y) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_cmp_int(const zrbn_t* X, int32_t z) ZRCRYPT_NOEXCEPT;

/* ---- Arithmetic ---------------------------------------------------------- */
/* zrbn_add_abs: X = |A| + |B|. zrbn_sub_abs: X = |A| - |B|, 10 when |A| < |B|. */
ZRCRYPT_API int32_t zrbn_add_abs(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_sub_abs(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_add_zrbn(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_sub_zrbn(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_add_int(zrbn_t* X, const zrbn_t* A, int32_t b) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_sub_int(zrbn_t* X, const zrbn_t* A, int32_t b) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_mul_zrbn(zrbn_t* X, const zrbn_t* A, const zrbn_t* B) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_mul_int(zrbn_t* X, const zrbn_t* A, uint64_t b) ZRCRYPT_NOEXCEPT;
/* zrbn_div_zrbn: A = Q * B + R, Q truncated toward zero, R with A's sign (+1
 * when zero). Q and R may be null. 12 for B zero. */
ZRCRYPT_API int32_t zrbn_div_zrbn(zrbn_t* Q, zrbn_t* R, const zrbn_t* A, const zrbn_t* B) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_div_int(zrbn_t* Q, zrbn_t* R, const zrbn_t* A, int32_t b) ZRCRYPT_NOEXCEPT;
/* zrbn_mod_zrbn: R = A mod B in 0..B-1; 10 for negative B, 12 for zero. */
ZRCRYPT_API int32_t zrbn_mod_zrbn(zrbn_t* R, const zrbn_t* A, const zrbn_t* B) ZRCRYPT_NOEXCEPT;
/* zrbn_mod_int: *r = A mod b in 0..b-1; 10 for negative b, 12 for zero. */
ZRCRYPT_API int32_t zrbn_mod_int(zrbn_limb* r, const zrbn_t* A, int32_t b) ZRCRYPT_NOEXCEPT;

/* ---- Number theory and randomness ---------------------------------------- */
/* zrbn_exp_mod: X = A^E mod N in 0..N-1 (a negative A is reduced first).
 * 4 for an even or non-positive N or a negative E. RR, when given, caches
 * R^2 mod N: an empty record is filled, a filled one is used. X may be A but
 * not E or N. Time depends on E: public exponents only. */
ZRCRYPT_API int32_t zrbn_exp_mod(zrbn_t* X, const zrbn_t* A, const zrbn_t* E, const zrbn_t* N,
                                 zrbn_t* RR) ZRCRYPT_NOEXCEPT;
/* zrbn_gcd: G = gcd(|A|, |B|). */
ZRCRYPT_API int32_t zrbn_gcd(zrbn_t* G, const zrbn_t* A, const zrbn_t* B) ZRCRYPT_NOEXCEPT;
/* zrbn_inv_mod: X = A^-1 mod N in 0..N-1. 4 for N <= 1, 14 when no inverse
 * exists. */
ZRCRYPT_API int32_t zrbn_inv_mod(zrbn_t* X, const zrbn_t* A, const zrbn_t* N) ZRCRYPT_NOEXCEPT;
/* zrbn_fill_random fills all limbs (at least nblimbs) byte by byte from the
 * caller's generator. zrbn_fill_drbg_random does so from the module DRBG
 * (1028 when it fails). */
ZRCRYPT_API int32_t zrbn_fill_random(zrbn_t* X, int32_t nblimbs, zrbn_rng_fn f_rng, void* p_rng) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zrbn_fill_drbg_random(zrbn_t* X, int32_t nblimbs) ZRCRYPT_NOEXCEPT;
/* zrbn_is_prime: 0 for a probable prime (|X| is tested), 14 when not. */
ZRCRYPT_API int32_t zrbn_is_prime(const zrbn_t* X) ZRCRYPT_NOEXCEPT;
/* zrbn_gen_prime: X = a random probable prime of nbits bits (4 below 3 bits);
 * with dh_flag also (X - 1) / 2 is prime. */
ZRCRYPT_API int32_t zrbn_gen_prime(zrbn_t* X, int32_t nbits, int32_t dh_flag) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
