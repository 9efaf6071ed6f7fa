/* zrcrypt/rsa.h: the RSA engine of the crypto module and its numbered
 * interface.
 *
 * The engine (zr_rsa_) holds one key in a zr_rsa_context, runs the public
 * and private operations (the private one by the Chinese remainder theorem,
 * with base blinding, a fixed-window constant-time exponentiation and a check
 * of the result against the public key before anything is handed out), the
 * PKCS #1 v1.5 block types 1 and 2, RSAES-OAEP and RSASSA-PSS with MGF1,
 * key generation, DER key encoding, and one-call operations on DER keys with
 * the module's scheme numbers. Moduli of 1024 to 4096 bits are served by the
 * one-call operations. Result codes are the ZR_RSA_ERR_ values (a big-integer
 * code may be ORed into some of them); records are wiped when released. */
#ifndef ZRCRYPT_RSA_H
#define ZRCRYPT_RSA_H

#include <stdint.h>

#include "zrcrypt/bn.h"
#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZR_RSA_ERR_GENERIC = -1,          /* scheme not in the table, key element missing, no memory */
  ZR_RSA_ERR_BAD_INPUT = -1024,     /* number not below N, block too short, size out of range */
  ZR_RSA_ERR_INVALID_PADDING = -1040,
  ZR_RSA_ERR_KEY_GEN = -1056,       /* ORed with a big-integer code */
  ZR_RSA_ERR_KEY_CHECK = -1072,     /* ORed with a big-integer code when a step failed */
  ZR_RSA_ERR_PUBLIC = -1088,        /* ORed with a big-integer code */
  ZR_RSA_ERR_PRIVATE = -1104,       /* ORed with a big-integer code */
  ZR_RSA_ERR_VERIFY = -1120,        /* signature does not verify */
  ZR_RSA_ERR_OUTPUT_TOO_LARGE = -1136,
  ZR_RSA_ERR_RNG = -1152            /* the module DRBG failed */
};

enum {
  ZR_RSA_PKCS_V15 = 0,
  ZR_RSA_PKCS_V21 = 1,
  ZR_RSA_PUBLIC = 0,   /* mode: the public key is used */
  ZR_RSA_PRIVATE = 1,  /* mode: the private key is used */
  ZR_RSA_MAX_BYTES = 512 /* largest modulus served (4096 bits) */
};

/* Signature hash codes of the v1.5 block formatting. */
enum {
  ZR_RSA_RAW = 0, ZR_RSA_MD2 = 2, ZR_RSA_MD4 = 3, ZR_RSA_MD5 = 4, ZR_RSA_SHA1 = 5,
  ZR_RSA_SHA256 = 11, ZR_RSA_SHA384 = 12, ZR_RSA_SHA512 = 13, ZR_RSA_SHA224 = 14
};

/* One RSA key. len is the modulus length in bytes; RN, RP, RQ cache R^2
 * modulo N, P and Q for the life of the record; padding 0 (v1.5) or 1
 * (OAEP/PSS); hash_id the module hash number of OAEP, PSS and MGF1. */
typedef struct zr_rsa_context {
  int32_t ver;
  int32_t len;
  zrbn_t N, E, D, P, Q, DP, DQ, QP;
  zrbn_t RN, RP, RQ;
  int32_t padding;
  int32_t hash_id;
} zr_rsa_context;

/* ---- Record and primitives ----------------------------------------------- */
ZRCRYPT_API int32_t zr_rsa_init(zr_rsa_context* ctx, int32_t padding, int32_t hash_id) ZRCRYPT_NOEXCEPT;
/* zr_rsa_free wipes and releases all numbers of the record. */
ZRCRYPT_API void zr_rsa_free(zr_rsa_context* ctx) ZRCRYPT_NOEXCEPT;
/* Blocks of len bytes; in and out may be the same. */
ZRCRYPT_API int32_t zr_rsa_public(zr_rsa_context* ctx, const unsigned char* in, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_rsa_private(zr_rsa_context* ctx, const unsigned char* in, unsigned char* out) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_rsa_check_pubkey(const zr_rsa_context* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_rsa_check_privkey(const zr_rsa_context* ctx) ZRCRYPT_NOEXCEPT;

/* ---- Paddings (mode 1: private key, 0: public key) ----------------------- */
ZRCRYPT_API int32_t zr_rsa_pkcs1_encrypt(zr_rsa_context* ctx, int32_t mode, int32_t ilen,
                                         const unsigned char* input, unsigned char* output) ZRCRYPT_NOEXCEPT;
/* Padding failures all answer -1040; the message must fit output_max. */
ZRCRYPT_API int32_t zr_rsa_pkcs1_decrypt(zr_rsa_context* ctx, int32_t mode, int32_t* olen,
                                         const unsigned char* input, unsigned char* output,
                                         int32_t output_max) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_rsa_pkcs1_sign(zr_rsa_context* ctx, int32_t mode, int32_t code,
                                      int32_t hashlen, const unsigned char* hash, unsigned char* sig) ZRCRYPT_NOEXCEPT;
/* v1.5: the whole expected block is built and compared (RFC 8017 8.2.2). */
ZRCRYPT_API int32_t zr_rsa_pkcs1_verify(zr_rsa_context* ctx, int32_t mode, int32_t code,
                                        int32_t hashlen, const unsigned char* hash,
                                        const unsigned char* sig) ZRCRYPT_NOEXCEPT;

/* ---- Key generation ------------------------------------------------------ */
ZRCRYPT_API int32_t zr_rsa_gen_key(zr_rsa_context* ctx, int32_t nbits, int32_t exponent) ZRCRYPT_NOEXCEPT;
/* zr_rsa_genkey writes a new key as RSAPrivateKey and RSAPublicKey DER (each
 * area must hold 4096 bytes). */
ZRCRYPT_API int32_t zr_rsa_genkey(int32_t nbits, unsigned char* priv, int32_t* privlen,
                                  unsigned char* pub, int32_t* publen, int32_t exponent) ZRCRYPT_NOEXCEPT;

/* ---- DER keys ------------------------------------------------------------ */
/* set_: write RSAPrivateKey / RSAPublicKey into out (room for 4096 bytes);
 * -1 when the encoding does not fit. get_: read them from len bytes of der;
 * -1 when an element is missing. zr_rsa_get_pubkey reads the first DER
 * element of der (definite lengths) by its structure, whole, and nothing
 * after it: an RSAPublicKey or a SubjectPublicKeyInfo (at most 14000 bytes)
 * or a Certificate of any size (whose tbsCertificate.subjectPublicKeyInfo,
 * at most 14000 bytes, gives the key).
 * The algorithm must be rsaEncryption with NULL or absent parameters, the
 * BIT STRING must have no unused bits and hold exactly one RSAPublicKey,
 * and an RSAPublicKey holds its two INTEGERs and nothing more; anything
 * else: -1. */
ZRCRYPT_API int32_t zr_rsa_set_prikey(const zr_rsa_context* ctx, unsigned char* out, int32_t* outlen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_rsa_set_pubkey(const zr_rsa_context* ctx, unsigned char* out, int32_t* outlen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_rsa_get_prikey(zr_rsa_context* ctx, const unsigned char* der, int32_t len) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t zr_rsa_get_pubkey(zr_rsa_context* ctx, const unsigned char* der, int32_t len) ZRCRYPT_NOEXCEPT;

/* ---- One-call operations on DER keys ------------------------------------- */
/* Schemes 201, 203, 204, 205 (v1.5 with SHA-1/256/384/512), 206, 207 (PSS
 * SHA-1), 209 (PSS SHA-256); any other: -1. sig receives len bytes (at most
 * 512). */
ZRCRYPT_API int32_t zr_rsa_sign(int32_t scheme, const unsigned char* key, int32_t keylen,
                                const unsigned char* data, int32_t datalen, unsigned char* sig,
                                int32_t* siglen) ZRCRYPT_NOEXCEPT;
/* The hash must have the length of the scheme's hash (else -1024). */
ZRCRYPT_API int32_t zr_rsa_sign_hash(int32_t scheme, const unsigned char* key, int32_t keylen,
                                     const unsigned char* hash, int32_t hashlen, unsigned char* sig,
                                     int32_t* siglen) ZRCRYPT_NOEXCEPT;
/* siglen must equal the modulus length (else -1024). */
ZRCRYPT_API int32_t zr_rsa_verify(int32_t scheme, const unsigned char* key, int32_t keylen,
                                  const unsigned char* data, int32_t datalen,
                                  const unsigned char* sig, int32_t siglen) ZRCRYPT_NOEXCEPT;
/* Scheme 500 v1.5, 501 OAEP (SHA-1). mode 1 encrypts with the private key. */
ZRCRYPT_API int32_t zr_rsa_encrypt(int32_t mode, int32_t scheme, const unsigned char* key,
                                   int32_t keylen, const unsigned char* in, int32_t inlen,
                                   unsigned char* out, int32_t* outlen) ZRCRYPT_NOEXCEPT;
/* inlen must equal the modulus length; out receives at most 512 bytes. */
ZRCRYPT_API int32_t zr_rsa_decrypt(int32_t mode, int32_t scheme, const unsigned char* key,
                                   int32_t keylen, const unsigned char* in, int32_t inlen,
                                   unsigned char* out, int32_t* outlen) ZRCRYPT_NOEXCEPT;

/* ---- Numbered interface (algorithm 700) ---------------------------------- */
/* Init stores the algorithm, the scheme and the DER keys (each at most 4096
 * bytes, else 1002) in the context (gated); Final wipes them. */
ZRCRYPT_API int32_t ZRCrypt_ASym_Init(CryptoCTX* ctx, int32_t algorithm, int32_t scheme,
                                      const unsigned char* priv, int32_t privlen,
                                      const unsigned char* pub, int32_t publen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_Sign_Init(CryptoCTX* ctx, int32_t algorithm, int32_t scheme,
                                      const unsigned char* priv, int32_t privlen,
                                      const unsigned char* pub, int32_t publen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_ASym_Final(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_Sign_Final(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_ASym_Encrypt(CryptoCTX* ctx, const unsigned char* in, int32_t inlen,
                                         unsigned char* out, int32_t* outlen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_ASym_Encrypt2(CryptoCTX* ctx, const unsigned char* in, int32_t inlen,
                                          unsigned char* out, int32_t* outlen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_ASym_Decrypt(CryptoCTX* ctx, const unsigned char* in, int32_t inlen,
                                         unsigned char* out, int32_t* outlen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_ASym_Decrypt2(CryptoCTX* ctx, const unsigned char* in, int32_t inlen,
                                          unsigned char* out, int32_t* outlen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_Sign(CryptoCTX* ctx, const unsigned char* data, int32_t len,
                                 unsigned char* sig, int32_t* siglen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_ComputeSignByHash(CryptoCTX* ctx, const unsigned char* hash, int32_t len,
                                              unsigned char* sig, int32_t* siglen) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRCrypt_VerifySign(CryptoCTX* ctx, const unsigned char* data, int32_t len,
                                       const unsigned char* sig, int32_t siglen) ZRCRYPT_NOEXCEPT;
/* Bits 1024, 2048, 3072 or 4092; both areas must hold 4096 bytes. */
ZRCRYPT_API int32_t ZRCrypt_RSA_GenKeyPair(CryptoCTX* ctx, int32_t bits, unsigned char* priv,
                                           int32_t* privlen, unsigned char* pub, int32_t* publen) ZRCRYPT_NOEXCEPT;
/* Pairwise test: "abcde" through public encryption and private decryption. */
ZRCRYPT_API int32_t ZRCrypt_CheckKeyPair(const unsigned char* priv, int32_t privlen,
                                         const unsigned char* pub, int32_t publen) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
