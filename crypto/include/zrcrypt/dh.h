/* zrcrypt/dh.h: finite-field Diffie-Hellman (algorithm 800).
 *
 * The record zr_dhm_context, the zr_dhm_ primitives (domain parameters and
 * public values in the wire form, the shared secret) and the numbered calls
 * ZRCrypt_DH_*, which keep the record as the context's sub-context. No group
 * is built in: P and G come from the caller.
 *
 * Wire form of parameters: P, G and a public value, each a 16-bit big-endian
 * length followed by that many bytes of the unsigned big-endian number. A
 * public value exchanged alone is its plain big-endian bytes. */
#ifndef ZRCRYPT_DH_H
#define ZRCRYPT_DH_H

#include <stdint.h>

#include "zrcrypt/bn.h"
#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the primitives; the failing big-integer code is ORed in. */
enum {
  ZR_DHM_BAD_INPUT = 1152,      /* data too short, length beyond the data, value out of range, buffer too small, no record */
  ZR_DHM_READ_PARAMS = 1168,
  ZR_DHM_MAKE_PARAMS = 1184,
  ZR_DHM_READ_PUBLIC = 1200,
  ZR_DHM_MAKE_PUBLIC = 1216,
  ZR_DHM_CALC_SECRET = 1232
};

/* The exponentiations with the private value X run in fixed-window
 * Montgomery form: their work does not depend on X's bits.
 *
 * len: bytes of P. X is the own private value (secret; wiped on release), GX
 * = G^X mod P, GY the peer's public value, K the shared secret (secret), RP
 * the R^2 mod P cache of the exponentiation. */
typedef struct zr_dhm_context {
  int32_t len;
  zrbn_t P;
  zrbn_t G;
  zrbn_t X;
  zrbn_t GX;
  zrbn_t GY;
  zrbn_t K;
  zrbn_t RP;
} zr_dhm_context;

/* zr_dhm_read_params resets the record's numbers and reads P, G and GY from
 * *p (advanced) up to end, checks 2 <= GY <= P - 2, sets len, then reads a
 * 16-bit count n and requires end to lie exactly n bytes behind the count. */
ZRCRYPT_API int32_t zr_dhm_read_params(zr_dhm_context* ctx, unsigned char** p, const unsigned char* end) ZRCRYPT_NOEXCEPT;
/* zr_dhm_make_params: with P and G set, draws a private value X of x_size
 * bits from the module DRBG (top bit set; halved until below P), computes GX,
 * checks its range and writes P, G, GX in the wire form to out. *olen holds
 * the room at out on entry (1152 when too small) and the bytes written after. */
ZRCRYPT_API int32_t zr_dhm_make_params(zr_dhm_context* ctx, int32_t x_size, unsigned char* out,
                                       int32_t* olen) ZRCRYPT_NOEXCEPT;
/* zr_dhm_read_public: GY = the ilen bytes (1 <= ilen <= len). */
ZRCRYPT_API int32_t zr_dhm_read_public(zr_dhm_context* ctx, const unsigned char* in, int32_t ilen) ZRCRYPT_NOEXCEPT;
/* zr_dhm_make_public: a private value as zr_dhm_make_params, then GX written
 * in exactly olen bytes (1 <= olen <= len), left-padded with zeros. */
ZRCRYPT_API int32_t zr_dhm_make_public(zr_dhm_context* ctx, int32_t x_size, unsigned char* out,
                                       int32_t olen) ZRCRYPT_NOEXCEPT;
/* zr_dhm_calc_secret: K = GY^X mod P; 1152 when *olen (room at out) is below
 * len, no private value has been made (X below 2) or GY is out of range
 * (checked before anything is written); *olen
 * receives the bytes of K, written in its significant bytes. */
ZRCRYPT_API int32_t zr_dhm_calc_secret(zr_dhm_context* ctx, unsigned char* out, int32_t* olen) ZRCRYPT_NOEXCEPT;
/* zr_dhm_set_param reads P and G as hexadecimal text (the big-integer code
 * on failure). */
ZRCRYPT_API int32_t zr_dhm_set_param(zr_dhm_context* ctx, const char* p_hex, const char* g_hex) ZRCRYPT_NOEXCEPT;
/* zr_dhm_free wipes and releases all seven numbers. */
ZRCRYPT_API void zr_dhm_free(zr_dhm_context* ctx) ZRCRYPT_NOEXCEPT;

/* ---- Numbered interface --------------------------------------------------- */
/* ZRCrypt_DH_Init (gated; both gate refusals answer and record 1006, the
 * mode gate's with state 1009, the state gate's keeping the state it left)
 * releases whatever runs in the sub-context, by its kind, and allocates a
 * fresh record; 0 and state 1008, or 1000 (state 1009) without memory. */
ZRCRYPT_API int32_t ZRCrypt_DH_Init(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_DH_Final releases the record (nothing to do without one); 0. */
ZRCRYPT_API int32_t ZRCrypt_DH_Final(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
/* The calls below answer 1002 for bad arguments, 1023 without a record, and
 * record their failure codes with state 1009 (success: state 1008). */
ZRCRYPT_API int32_t ZRCrypt_DH_SetParam(CryptoCTX* ctx, const char* p_hex, const char* g_hex) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_DH_ReadParam: P, G and the peer's public value in the wire form,
 * optionally followed by a 16-bit count of the bytes from the count to the
 * end. 1025 on failure. */
ZRCRYPT_API int32_t ZRCrypt_DH_ReadParam(CryptoCTX* ctx, const unsigned char* data, int32_t len) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_DH_MakeParam: own private value of x_size bits and the wire form
 * to send; *olen holds the room at out on entry. 1025 on failure. */
ZRCRYPT_API int32_t ZRCrypt_DH_MakeParam(CryptoCTX* ctx, int32_t x_size, unsigned char* out,
                                         int32_t* olen) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_DH_ServerSecret: the shared secret with the peer's public value;
 * *olen holds the room at out on entry. 1024 (peer value) or 1026 (secret). */
ZRCRYPT_API int32_t ZRCrypt_DH_ServerSecret(CryptoCTX* ctx, const unsigned char* peer, int32_t plen,
                                            unsigned char* out, int32_t* olen) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
