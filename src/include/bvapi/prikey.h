/* bvapi/prikey.h: password encryption of RSA private keys (PKCS #8).
 *
 * An RSA private key (DER RSAPrivateKey) is wrapped into a PrivateKeyInfo,
 * optionally carrying the owner's identity-verification random as an
 * id_randomNum attribute, and the PrivateKeyInfo is encrypted with a
 * password into an EncryptedPrivateKeyInfo, and back. Forms read:
 * seedCBCWithSHA1 (PBKDF1-SHA-1, SEED-CBC), seedCBC (the same with the fixed
 * IV) and PBES2 with PBKDF2-HMAC-SHA1 and SEED-CBC or DES-EDE3-CBC.
 *
 * Conventions:
 * - Result codes are unsigned 32-bit: 0 success and the 2600x codes below;
 *   failures of the ASN_PriKey_ functions append one error line to the
 *   caller's AsnContext (module "BV2Api_PriKey") and set e_errno.
 * - Key files come from removable volumes: every field is checked before it
 *   is used (salt at most its field, PBES2 IV exactly one cipher block,
 *   iteration count from 1 to PRIKEY_MAX_ITERATIONS, PBKDF2 key length
 *   absent or the cipher's, PBKDF2 PRF hmacWithSHA1 or absent); a random
 *   that is not a BIT STRING of 1 to 64 octets, or is given twice, is not
 *   handed out, as if the key had none.
 * - Derived keys and IVs, decrypted PrivateKeyInfo and RSA key bytes are
 *   wiped before they are released. Outputs are taken as empty on entry and
 *   released by the caller with BVAPI_BIN_Reset. */
#ifndef BVAPI_PRIKEY_H
#define BVAPI_PRIKEY_H

#include <stdint.h>

#include "bvapi/asn.h"
#include "bvapi/bin.h"

#ifndef BVAPI_NOEXCEPT
#ifdef __cplusplus
#define BVAPI_NOEXCEPT noexcept
#else
#define BVAPI_NOEXCEPT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PRIKEY_OK 0u
#define PRIKEY_ERR_ARGUMENT 26001u   /* bad argument; EncryptedPrivateKeyInfo that does not decode */
#define PRIKEY_ERR_DECODE_KEY 26002u /* the PrivateKeyInfo to encrypt does not decode */
#define PRIKEY_ERR_ALGORITHM 26003u  /* no matching algorithm, or a refused parameter */
#define PRIKEY_ERR_DERIVE 26004u     /* key derivation failed */
#define PRIKEY_ERR_ENCRYPT 26005u    /* encryption failed (input of 1501 bytes or more) */
#define PRIKEY_ERR_ENCODE 26006u     /* encoding a value failed */
#define PRIKEY_ERR_DECODE 26007u     /* decoding a value failed, or a field out of bounds */
#define PRIKEY_ERR_RANDOM 26009u     /* drawing the random salt failed */
#define PRIKEY_ERR_HASH 26010u       /* a SHA-1 step of the derivation failed */
#define PRIKEY_ERR_DECRYPT 26011u    /* decryption failed or its padding is wrong */

/* Largest iteration count accepted from a key file: the derivation runs
 * before anything can fail, so a hostile file must not be able to stall the
 * caller (national key files use 2,048, common tools a few hundred
 * thousand). */
#define PRIKEY_MAX_ITERATIONS 1000000
/* Longest identity-verification random read from a key. */
#define PRIKEY_MAX_RANDOM 64

/* PbeParams: working record of one password-based operation (zero it
 * before use). key and iv are heap blocks of keyLength and ivLength bytes
 * owned by the record's user, wiped and freed with PBE_Release. */
typedef struct PbeParams {
  int32_t saltMode;   /* 1 given, 2 eight random bytes, 3 SHA-1(password || data)[0..8) */
  int32_t cipher;     /* 1 SEED, 2 3DES, 3 AES */
  int32_t kdf;        /* 1 PBKDF1 with SHA-1, 2 PBKDF2 with HMAC-SHA1 */
  int32_t fixedIv;    /* nonzero: the IV is the fixed IV */
  unsigned char salt[32];
  int32_t saltLength;
  int32_t iterations;
  unsigned char* key;
  unsigned char* iv;
  int32_t keyLength;
  int32_t ivLength;
} PbeParams;

/* PBKDF1: key = first key_length (at most 16) octets of T = SHA-1^c(password
 * || 8 salt octets); IV = first iv_length octets of SHA-1(T[key_length..20)).
 * *key and *iv receive new blocks. 0; 26004 (key_length above 16, bad
 * lengths); 26003 (cipher not 1); 26010. */
uint32_t PBKDF1(const char* password, const unsigned char* salt, int iterations, int cipher, unsigned char** key,
                unsigned char** iv, int key_length, int iv_length) BVAPI_NOEXCEPT;
/* PBKDF2_HMAC_SHA1 (RFC 8018): key_length + iv_length (below 661) octets;
 * the key the first key_length, the IV the next iv_length, each in a new
 * block. 0; 26004. */
uint32_t PBKDF2_HMAC_SHA1(const char* password, const unsigned char* salt, int salt_length, int iterations,
                          unsigned char** key, unsigned char** iv, int key_length, int iv_length) BVAPI_NOEXCEPT;
/* PBE_Initialize fills the salt by saltMode and derives key and IV by kdf.
 * 0; -1 (unknown kdf); 26001; 26003; 26004; 26009; 26010. */
uint32_t PBE_Initialize(PbeParams* params, const char* password, const unsigned char* data, int data_length) BVAPI_NOEXCEPT;
/* PBE_Encrypt: CBC with PKCS padding of in (below 1501 bytes) into out.
 * 0; 26003; 26005. */
uint32_t PBE_Encrypt(PbeParams* params, const _UString* in, _UString* out) BVAPI_NOEXCEPT;
/* PBE_Decrypt: CBC decryption with PKCS padding of length bytes of in; out
 * receives the plain octets, which must form exactly one DER element, once
 * a second padding layer (last octet p of 1 to 16, the last p octets all p)
 * is removed when they do not. 0; 26003; 26004 (the decryption, a wrong
 * padding included, failed); 26011 (the plain octets are not one DER
 * element, with or without a second padding layer). */
uint32_t PBE_Decrypt(PbeParams* params, const unsigned char* in, int length, _UString* out) BVAPI_NOEXCEPT;
/* PBE_Release wipes and frees the record's key and IV and wipes the salt. */
void PBE_Release(PbeParams* params) BVAPI_NOEXCEPT;

/* ASN_PriKey_SetPriKeyInfoWithRSAKey: out receives the DER PrivateKeyInfo
 * {0, rsaEncryption with NULL, key, and the id_randomNum attribute of a
 * random of 1 to 50 octets}. 0; 26001; 26006. */
uint32_t ASN_PriKey_SetPriKeyInfoWithRSAKey(AsnContext* context, const _UString* key, const _UString* random,
                                            _UString* out) BVAPI_NOEXCEPT;
/* ASN_PriKey_GetRSAKeyFromPriKeyInfo: out receives the RSA private key DER;
 * when random is given and already holds a block, it receives the value of
 * the one id_randomNum attribute when that holds one DER BIT STRING of 1 to
 * 64 octets without unused bits, or length 0 when the key has none, another
 * form, two such attributes or two values (the key still opens). 0; 26001;
 * 26007. */
uint32_t ASN_PriKey_GetRSAKeyFromPriKeyInfo(AsnContext* context, const _UString* private_key_info, _UString* out,
                                            _UString* random) BVAPI_NOEXCEPT;
/* ASN_PriKey_EncryptPrivateKey: encrypts a DER PrivateKeyInfo with the
 * password by algorithm 1 (seedCBCWithSHA1), 2 (seedCBC, fixed IV), 3 (PBES2
 * SEED) or 4 (PBES2 3DES). 0; 26001-26006 (26003 for algorithm 5, whose
 * files nothing could read, and any other number). */
uint32_t ASN_PriKey_EncryptPrivateKey(AsnContext* context, const char* password, int algorithm,
                                      const _UString* private_key_info, _UString* out) BVAPI_NOEXCEPT;
/* ASN_PriKey_DecryptPrivateKey: out receives the DER PrivateKeyInfo. 0;
 * 26001; 26003 (also an iteration count above PRIKEY_MAX_ITERATIONS); 26004;
 * 26007 (also an iteration count below 1 or a PBKDF2 key length other than
 * the cipher's); 26011 (a wrong password). */
uint32_t ASN_PriKey_DecryptPrivateKey(AsnContext* context, const char* password, const _UString* encrypted,
                                      _UString* out) BVAPI_NOEXCEPT;

/* BVAPI_CSP_DecryptPrivateKey: out receives the DER RSA private key of the
 * encrypted key and, when random is not null, random the identity-
 * verification random (length 0 when the key has none). 0; 12001; 12018; the
 * 2600x code of the failing step (26011 for a wrong password). */
uint32_t BVAPI_CSP_DecryptPrivateKey(_UString* out, _UString* random, const char* password,
                                     const _UString* encrypted) BVAPI_NOEXCEPT;
/* BVAPI_CSP_EncryptPrivateKey: out receives the EncryptedPrivateKeyInfo of
 * the RSA private key and random (1 to 50 octets are stored; other lengths
 * store none) under the password, by algorithm 1-4. 0; 12001; 12007; the
 * 2600x code of the failing step. */
uint32_t BVAPI_CSP_EncryptPrivateKey(_UString* out, int algorithm, const _UString* key, const char* password,
                                     const _UString* random) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
