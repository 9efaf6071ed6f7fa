/* bvapi/csp.h: the crypto-service facade of the toolkit.
 *
 * The BVAPI_CSP_ family owns the one process-wide crypto context
 * (s_pCryptoCTX) and its use count (g_iInitCount), and offers RSA key
 * generation, signing and verification, RSA encryption, random bytes, hashes,
 * HMAC, a CBC MAC and symmetric encryption on _UString buffers with the
 * system's algorithm numbers (hash 100-106, HMAC 600-606, signature 201-211,
 * RSA encryption 500/501, cipher 301-307, mode 402-405, padding 0/1).
 *
 * Conventions:
 * - Result codes are unsigned 32-bit: 0 success, the 120xx codes below;
 *   other units' codes are passed on unchanged.
 * - Every call uses the one context: initialise first (BVAPI_CSP_Init*);
 *   a call without a context answers its failure code. One caller at a
 *   time; one hash, HMAC and cipher operation at a time.
 * - Output buffers are taken as empty on entry (pass a zeroed or reset
 *   _UString); the caller releases them with BVAPI_BIN_Reset. On failure an
 *   output is left empty where the function says so.
 * - Failing steps write one diagnostic line to standard error. */
#ifndef BVAPI_CSP_H
#define BVAPI_CSP_H

#include <stdint.h>

#include "bvapi/bin.h"
#include "zrcrypt/module.h"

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

#define BVAPI_CSP_OK 0u
#define BVAPI_CSP_ERR_ARGUMENT 12001u     /* null pointer, empty buffer, number out of range */
#define BVAPI_CSP_ERR_CONTEXT 12002u      /* creating the crypto context failed */
#define BVAPI_CSP_ERR_KEYPAIR 12003u      /* RSA key-pair generation failed */
#define BVAPI_CSP_ERR_SIGN_INIT 12004u    /* key or signature number not accepted */
#define BVAPI_CSP_ERR_VERIFY 12005u       /* a signature did not verify */
#define BVAPI_CSP_ERR_SIGN 12006u         /* signing failed */
#define BVAPI_CSP_ERR_ASN_CONTEXT 12007u  /* opening the ASN context failed */
#define BVAPI_CSP_ERR_CERT_TIME 12008u    /* certificate not valid at the time */
#define BVAPI_CSP_ERR_CRL_TIME 12009u     /* CRL not valid at the time */
#define BVAPI_CSP_ERR_CRL_SIGN 12010u     /* CRL signature did not verify */
#define BVAPI_CSP_ERR_REVOKED 12011u      /* the certificate is revoked */
#define BVAPI_CSP_ERR_SYM_INIT 12012u     /* starting a symmetric cipher failed */
#define BVAPI_CSP_ERR_SYM_ENCRYPT 12013u  /* a symmetric encryption step failed */
#define BVAPI_CSP_ERR_SYM_DECRYPT 12014u  /* a symmetric decryption step failed */
#define BVAPI_CSP_ERR_RSA_INIT 12015u     /* RSA key not accepted */
#define BVAPI_CSP_ERR_RSA 12016u          /* an RSA encryption or decryption failed */
#define BVAPI_CSP_ERR_OUTPUT 12018u       /* making an output buffer ready failed */
#define BVAPI_CSP_ERR_MAC_INIT 12019u     /* starting or feeding an HMAC failed */
#define BVAPI_CSP_ERR_MAC_FINAL 12021u    /* finishing an HMAC failed */
#define BVAPI_CSP_ERR_MAC_DIFFERS 12022u  /* a MAC did not match */
#define BVAPI_CSP_ERR_VID 12023u          /* computing an identity-verification value */
#define BVAPI_CSP_ERR_RELEASE 12026u      /* releasing the crypto context failed */
#define BVAPI_CSP_ERR_HASH_INIT 12027u    /* starting a hash failed */
#define BVAPI_CSP_ERR_HASH_UPDATE 12028u  /* feeding a hash failed */
#define BVAPI_CSP_ERR_HASH_FINAL 12029u   /* finishing a hash failed */
#define BVAPI_CSP_ERR_RANDOM 12031u       /* random generation failed */
#define BVAPI_CSP_ERR_ENC_LAST 12032u     /* last step of a one-shot encryption */
#define BVAPI_CSP_ERR_DEC_LAST 12033u     /* last step of a one-shot decryption */
#define BVAPI_CSP_ERR_SIGNER 12034u       /* signer's certificate not the expected one */
#define BVAPI_CSP_ERR_SIGNED_DATA 12035u  /* a signed message did not verify */

/* The one crypto context (null until created, null after the last release)
 * and the number of outstanding initialisations; both exported under these
 * names. */
extern CryptoCTX* s_pCryptoCTX;
extern int32_t g_iInitCount;

/* ---- Context ----------------------------------------------------------- */

/* BVAPI_CSP_InitNoCfgPath: with a context, sets the count to 1; otherwise
 * creates a context ready at once (no self tests) with count 1. 0; 12002. */
uint32_t BVAPI_CSP_InitNoCfgPath(void) BVAPI_NOEXCEPT;
/* BVAPI_CSP_Init: with a context, count + 1; otherwise creates it running
 * the module's self tests, count + 1. 0; 12002 (the module may have stored
 * a context in a failed state, which refuses later work). */
uint32_t BVAPI_CSP_Init(void) BVAPI_NOEXCEPT;
/* BVAPI_CSP_InitWithCfgPath: BVAPI_CSP_Init with the module's path. */
uint32_t BVAPI_CSP_InitWithCfgPath(const char* path) BVAPI_NOEXCEPT;
/* BVAPI_CSP_Release: a count of exactly 1 with a context ends the context
 * (12026 when the module refuses, nothing changed); a count of 2 or more is
 * lowered. 0. */
uint32_t BVAPI_CSP_Release(void) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GetCtx: the context pointer. */
CryptoCTX* BVAPI_CSP_GetCtx(void) BVAPI_NOEXCEPT;

/* ---- Keys and signatures (DER keys) -------------------------------------- */

/* BVAPI_CSP_GenKeyPair: RSA pair of 1024, 2048, 3072 or 4092 bits, exponent
 * 65537, as DER private and public keys. 0; 12001 (bits below 1, null
 * output); 12003; -1 when an output cannot be set. Both reset on failure. */
uint32_t BVAPI_CSP_GenKeyPair(int bits, _UString* private_key, _UString* public_key) BVAPI_NOEXCEPT;
/* BVAPI_CSP_ComputeSign: hashes data and signs it with the DER RSA private
 * key under signature number sign. 0; 12001 (null out/data, key null or
 * empty); 12004; 12006 (an empty message included); 12018. */
uint32_t BVAPI_CSP_ComputeSign(_UString* signature, const _UString* data, const _UString* private_key, int sign) BVAPI_NOEXCEPT;
/* BVAPI_CSP_ComputeSignByHash: signs a ready hash (at least 1 byte). Codes
 * as BVAPI_CSP_ComputeSign. */
uint32_t BVAPI_CSP_ComputeSignByHash(_UString* signature, const _UString* hash, const _UString* private_key,
                                     int sign) BVAPI_NOEXCEPT;
/* BVAPI_CSP_VerifySign: checks signature over data with a DER certificate or
 * public key. 0 valid; 12001 (any input null or empty); 12004; 12005. */
uint32_t BVAPI_CSP_VerifySign(const _UString* signature, const _UString* data, const _UString* key, int sign) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GetPriKeyModBits / GetPubKeyModBits: the modulus size in bits of
 * a DER RSA private key (RSAPrivateKey or PrivateKeyInfo) or public key
 * (RSAPublicKey, SubjectPublicKeyInfo or certificate); -1 when the key is
 * null, 9 bytes or shorter, or does not parse. */
int BVAPI_CSP_GetPriKeyModBits(const _UString* private_key) BVAPI_NOEXCEPT;
int BVAPI_CSP_GetPubKeyModBits(const _UString* public_key) BVAPI_NOEXCEPT;

/* ---- RSA encryption (scheme 500 PKCS #1 v1.5, 501 OAEP) ------------------ */

/* Each: 0; 12001 (null or empty input or key, null out, scheme not 500 or
 * 501); 12015 (key not accepted); 12018; 12016 (operation failed). out is
 * reset on failure. */
uint32_t BVAPI_CSP_RSAEncryptWithCert(const _UString* in, const _UString* certificate, int scheme, _UString* out) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_RSADecryptWithPri(const _UString* in, const _UString* private_key, int scheme, _UString* out) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_RSAEncryptWithPri(const _UString* in, const _UString* private_key, int scheme, _UString* out) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_RSADecryptWithCert(const _UString* in, const _UString* certificate, int scheme, _UString* out) BVAPI_NOEXCEPT;

/* ---- Random, hashes, MACs ------------------------------------------------- */

/* BVAPI_CSP_GenRandom: out receives count random bytes. 0; 12001 (count
 * below 1, null out); 12018; 12031 (out reset). */
uint32_t BVAPI_CSP_GenRandom(int count, _UString* out) BVAPI_NOEXCEPT;

/* Streaming hash: Init (12027), Update (12001 for null or negative-length
 * data, 12028), Final (12001 null out, 12029; out receives the digest). */
uint32_t BVAPI_CSP_HashInit(int hash) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_HashUpdate(const _UString* data) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_HashFinal(_UString* out) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GenHash: one-shot hash of in. 0; 12001 (null in or out, null
 * value, negative length); a failing step's code with out reset. */
uint32_t BVAPI_CSP_GenHash(int hash, const _UString* in, _UString* out) BVAPI_NOEXCEPT;

/* Streaming HMAC: Init (12001 bad key; 12019), Update (12001; 12019), Final
 * (12001; 12021; 12018). */
uint32_t BVAPI_CSP_MacInit(int hmac, const _UString* key) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_MacUpdate(const _UString* data) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_MacFinal(_UString* out) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GenMac: one-shot HMAC of data under key. 0; 12001; a failing
 * step's code with out reset. */
uint32_t BVAPI_CSP_GenMac(int hmac, const _UString* data, const _UString* key, _UString* out) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GenMac2: the first length bytes of the HMAC (1 to the MAC
 * size, else 12001). */
uint32_t BVAPI_CSP_GenMac2(int hmac, int length, const _UString* data, const _UString* key, _UString* out) BVAPI_NOEXCEPT;
/* BVAPI_CSP_VerifyMac: 0 when expected equals the first bytes of the HMAC
 * (compared in constant time); 12022 when it differs; 12001; a failing
 * step's code. */
uint32_t BVAPI_CSP_VerifyMac(int hmac, const _UString* data, const _UString* key, const _UString* expected) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GenCbcMac: CBC MAC under cipher (zero IV, data zero-padded to
 * whole blocks, one zero block more when the data fills whole blocks). 0;
 * 12001; the encryption's code with out reset. */
uint32_t BVAPI_CSP_GenCbcMac(int cipher, const _UString* data, const _UString* key, _UString* out) BVAPI_NOEXCEPT;
/* BVAPI_CSP_VerifyCbcMac: 0 when expected equals the CBC MAC (constant
 * time); 12022 when it differs; 12001; the MAC's failure code. */
uint32_t BVAPI_CSP_VerifyCbcMac(int cipher, const _UString* data, const _UString* key, const _UString* expected) BVAPI_NOEXCEPT;
/* BVAPI_CSP_GetBlockSize: block size of a cipher or output size of a hash or
 * HMAC number; -1 for any other number (RC4 included). */
int BVAPI_CSP_GetBlockSize(int number) BVAPI_NOEXCEPT;

/* Flag words: flags with bits set, flags with bits cleared, common bits. */
uint32_t BVAPI_CSP_EnableFlag(uint32_t flags, uint32_t bits) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_DisableFlag(uint32_t flags, uint32_t bits) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_IsFlag(uint32_t flags, uint32_t bits) BVAPI_NOEXCEPT;

/* ---- Symmetric ciphers ----------------------------------------------------- */

/* BVAPI_CSP_SymEncInit / SymDecInit: start cipher/mode/padding with key and
 * IV (null: none). 0; 12001 (key null or empty); 12012. */
uint32_t BVAPI_CSP_SymEncInit(int cipher, int mode, int padding, const _UString* iv, const _UString* key) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_SymDecInit(int cipher, int mode, int padding, const _UString* iv, const _UString* key) BVAPI_NOEXCEPT;
/* Streaming steps: length bytes of in from *position (advanced) are
 * processed and appended to out. 0; 12001; 12018; 12013 (encryption) or
 * 12014 (decryption). The Final variants end the operation. */
uint32_t BVAPI_CSP_SymEncUpdate(const _UString* in, int length, int* position, _UString* out) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_SymEncFinalUpdate(const _UString* in, int length, int* position, _UString* out) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_SymDecUpdate(const _UString* in, int length, int* position, _UString* out) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_SymDecFinalUpdate(const _UString* in, int length, int* position, _UString* out) BVAPI_NOEXCEPT;
/* End the running cipher operation (wipes key and state). */
uint32_t BVAPI_CSP_SymEncFinal(void) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_SymDecFinal(void) BVAPI_NOEXCEPT;
/* One-shot encryption and decryption. 0; 12001; 12012; 12013 / 12014;
 * 12018; 12032 / 12033 (last step, a wrong padding included). out reset on
 * failure; the cipher state is always released. */
uint32_t BVAPI_CSP_SymEncrypt(int cipher, int mode, int padding, const _UString* iv, const _UString* key,
                              const _UString* in, _UString* out) BVAPI_NOEXCEPT;
uint32_t BVAPI_CSP_SymDecrypt(int cipher, int mode, int padding, const _UString* iv, const _UString* key,
                              const _UString* in, _UString* out) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
