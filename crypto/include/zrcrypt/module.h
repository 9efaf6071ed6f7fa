/* zrcrypt/module.h: the numbered-algorithm interface of the crypto module.
 *
 * One context record, CryptoCTX, carries a module instance: its state number,
 * the last recorded error, the algorithm of the current operation, the
 * symmetric key and IV, the DER keys of the RSA interface, the cipher's key
 * schedule and the running hash, HMAC or Diffie-Hellman state. Every call
 * answers a 32-bit result: 0 for success, else one of the ZR_ERR_ codes.
 * Calls that act on a context answer ZR_ERR_NULL_CONTEXT (1007) for a null
 * context before anything else. Nothing here is thread safe: one caller at a
 * time per process (the DRBG state is process-wide). */
#ifndef ZRCRYPT_MODULE_H
#define ZRCRYPT_MODULE_H

#include <stddef.h>
#include <stdint.h>

/* ZRCRYPT_API marks the C names the core library exports. The build defines
 * MORV_EXPORT for every target; other compilers see a plain declaration. */
#ifdef MORV_EXPORT
#define ZRCRYPT_API MORV_EXPORT
#else
#define ZRCRYPT_API
#endif

/* ZRCRYPT_NOEXCEPT closes every declaration: no exception leaves the module
 * (each function answers its own failure code instead). */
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

/* ---- Error codes (0 is success) ---------------------------------------- */
enum {
  ZR_OK = 0,
  ZR_ERR_MEMORY = 1000,          /* memory exhausted */
  ZR_ERR_ARGUMENT = 1002,        /* null pointer, length out of range */
  ZR_ERR_MODE_REFUSED = 1003,    /* algorithm refused by the mode gate */
  ZR_ERR_ALGORITHM = 1004,       /* algorithm or mode number out of range */
  ZR_ERR_STATE = 1006,           /* the module's state refuses the operation */
  ZR_ERR_NULL_CONTEXT = 1007,    /* null context */
  ZR_ERR_ENCRYPT = 1008,         /* encryption failed */
  ZR_ERR_DECRYPT = 1009,         /* decryption failed */
  ZR_ERR_HASH_INIT = 1010,       /* starting the hash failed, or none runs */
  ZR_ERR_HASH_UPDATE = 1011,     /* hash update failed */
  ZR_ERR_HASH_FINAL = 1012,      /* hash completion failed */
  ZR_ERR_HMAC_INIT = 1013,       /* starting the HMAC failed */
  ZR_ERR_HMAC_UPDATE = 1014,     /* HMAC update failed */
  ZR_ERR_HMAC_FINAL = 1015,      /* HMAC completion failed */
  ZR_ERR_RSA_KEYGEN = 1018,      /* RSA key-pair generation / pairwise test; shutdown answer of the state gate */
  ZR_ERR_RSA_ENCRYPT = 1019,
  ZR_ERR_RSA_DECRYPT = 1020,
  ZR_ERR_SIGN = 1021,
  ZR_ERR_VERIFY = 1022,
  ZR_ERR_DH_NO_RECORD = 1023,    /* ZRCrypt_DH_Init not called */
  ZR_ERR_DH_PEER = 1024,         /* reading the peer's public value failed */
  ZR_ERR_DH_PARAM = 1025,        /* setting, reading or making parameters failed */
  ZR_ERR_DH_SECRET = 1026,       /* computing the shared secret failed */
  ZR_ERR_DRBG_INSTANTIATE = 1027,
  ZR_ERR_DRBG_GENERATE = 1028,   /* random generation or continuous test failed */
  ZR_ERR_SELFTEST_FIRST = 2001,  /* 2001-2042: a power-up known-answer test failed */
  ZR_ERR_SELFTEST_LAST = 2042,
  ZR_ERR_SELFTEST = 2044         /* the power-up self tests failed (recorded in the context) */
};

/* ---- State numbers ------------------------------------------------------ */
enum {
  ZR_STATE_ALLOCATED = 1001,     /* self-testing creation, nothing run yet */
  ZR_STATE_SELFTEST = 1004,      /* power-up self tests running */
  ZR_STATE_SELFTEST_FAILED = 1005,
  ZR_STATE_READY = 1008,
  ZR_STATE_READY_AFTER_ERROR = 1009,
  ZR_STATE_CONDITIONAL_TEST = 1015,
  ZR_STATE_CONDITIONAL_FAILED = 1016,
  ZR_STATE_SHUTDOWN = 1017
};

/* ---- Algorithm numbers (shared by the whole system) --------------------- */
enum {
  ZR_ALG_MD5 = 100, ZR_ALG_HAS160 = 101, ZR_ALG_SHA1 = 102, ZR_ALG_SHA224 = 103,
  ZR_ALG_SHA256 = 104, ZR_ALG_SHA384 = 105, ZR_ALG_SHA512 = 106,

  ZR_ALG_RSA_PKCS1_SHA1 = 201, ZR_ALG_RSA_PKCS1_SHA224 = 202, ZR_ALG_RSA_PKCS1_SHA256 = 203,
  ZR_ALG_RSA_PKCS1_SHA384 = 204, ZR_ALG_RSA_PKCS1_SHA512 = 205, ZR_ALG_RSA_PSS_SHA1 = 206,
  ZR_ALG_RSA_PSS_SHA1_B = 207, ZR_ALG_RSA_PSS_SHA256 = 209,
  ZR_ALG_SIGN_FIRST = 201, ZR_ALG_SIGN_LAST = 211,

  ZR_ALG_DES = 301, ZR_ALG_3DES = 302, ZR_ALG_AES = 303, ZR_ALG_SEED = 304,
  ZR_ALG_ARIA = 305, ZR_ALG_RC2 = 306, ZR_ALG_RC4 = 307,

  ZR_MODE_NONE = 400, ZR_MODE_CTR = 401, ZR_MODE_CBC = 402, ZR_MODE_CFB = 403,
  ZR_MODE_ECB = 404, ZR_MODE_OFB = 405,

  ZR_PAD_NONE = 0, ZR_PAD_PKCS = 1,

  ZR_ALG_RSA_PKCS1_ENC = 500, ZR_ALG_RSA_OAEP = 501,

  ZR_ALG_HMAC_MD5 = 600, ZR_ALG_HMAC_HAS160 = 601, ZR_ALG_HMAC_SHA1 = 602,
  ZR_ALG_HMAC_SHA224 = 603, ZR_ALG_HMAC_SHA256 = 604, ZR_ALG_HMAC_SHA384 = 605,
  ZR_ALG_HMAC_SHA512 = 606,

  ZR_ALG_RSA = 700,
  ZR_ALG_DH = 800
};

/* ---- Sizes of the record's fixed areas ---------------------------------- */
enum {
  ZR_ERROR_MESSAGE_SIZE = 1024,
  ZR_KEY_SIZE = 32,
  ZR_IV_SIZE = 32,
  ZR_DER_KEY_SIZE = 4096
};

/* Kind of what CryptoCTX.subContext holds (the record keeps track of it so
 * that each kind is released, and wiped, by its own rule). */
enum {
  ZR_SUB_NONE = 0,
  ZR_SUB_HASH = 1,   /* running hash state (ZRCrypt_Hash_*) */
  ZR_SUB_HMAC = 2,   /* running HMAC state (ZRCrypt_HMAC_*) */
  ZR_SUB_DH = 3      /* Diffie-Hellman record (ZRCrypt_DH_*) */
};

/* Block function of a cipher: forms one block from the n input bytes
 * (1 <= n <= block size) followed by zero bytes, encrypts or decrypts it with
 * the schedule and writes the first n bytes of the result; in and out may be
 * the same bytes. Answers 0; any other value fails the calling operation. */
typedef int32_t (*ZRBlockFunction)(const void* schedule, const unsigned char* in, int32_t n,
                                   unsigned char* out);

/* The module context. Both creation paths allocate it zero-filled. It owns
 * subContext, keySchedule and modeState, which the operations that end their
 * use release (hash/HMAC/cipher/DH finals). */
typedef struct CryptoCTX {
  int32_t lastError;                          /* code of the last recorded failure */
  char errorMessage[ZR_ERROR_MESSAGE_SIZE];   /* filled by ZRCrypt_GetLastErrMessage */
  int32_t state;                              /* ZR_STATE_ number */
  int32_t modeFlag;                           /* 1 admits every algorithm */
  int32_t algorithm;                          /* number of the current or last operation */
  int32_t padding;                            /* cipher padding, or RSA scheme number */
  int32_t cipherMode;                         /* 402-405 */
  void* subContext;                           /* running hash/HMAC state or DH record (owned) */
  unsigned char key[ZR_KEY_SIZE];             /* symmetric key (secret) */
  int32_t keyLength;
  unsigned char iv[ZR_IV_SIZE];
  int32_t ivLength;
  unsigned char privateKeyDer[ZR_DER_KEY_SIZE]; /* DER RSA private key (secret) */
  int32_t privateKeyLength;
  unsigned char publicKeyDer[ZR_DER_KEY_SIZE];  /* DER RSA public key or certificate */
  int32_t publicKeyLength;
  void* keySchedule;                          /* encryption half, then decryption half (owned, secret) */
  int32_t keyScheduleSize;
  void* modeState;                            /* chaining state of the cipher mode (owned) */
  ZRBlockFunction blockEncrypt;
  ZRBlockFunction blockDecrypt;
  /* Added beside the fixed fields: */
  int32_t subContextKind;                     /* ZR_SUB_ kind of subContext */
} CryptoCTX;

/* ---- Creation and release ----------------------------------------------- */

/* zr_crypt_int allocates a zero-filled context in state 1008 with modeFlag 1
 * and stores it in *out_ctx; runs no tests. 0, 1002 for a null out pointer,
 * or 1000 when memory is exhausted (nothing stored). Release with
 * ZRCrypt_Final. */
ZRCRYPT_API int32_t zr_crypt_int(CryptoCTX** out_ctx) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_InitWithFilePath allocates a context, runs the power-up self tests
 * (ZRCrypt_SelfTest) and stores the context in *out_ctx either way. 0 and
 * state 1008 when they pass; otherwise writes "ZRCrypt_SelfTest fail(%d)\n"
 * to standard error, records 2044 with state 1005 and answers the tests'
 * code. 1000 when memory is exhausted (nothing stored). The path is not used. */
ZRCRYPT_API int32_t ZRCrypt_InitWithFilePath(CryptoCTX** out_ctx, const char* path) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_Init is ZRCrypt_InitWithFilePath with the path ".". */
ZRCRYPT_API int32_t ZRCrypt_Init(CryptoCTX** out_ctx) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_Final wipes the context (key, IV, DER keys, any running state it
 * still owns), frees it, sets *ctx_ptr to null and wipes the process-wide
 * DRBG state. 1007 when ctx_ptr or *ctx_ptr is null. */
ZRCRYPT_API int32_t ZRCrypt_Final(CryptoCTX** ctx_ptr) ZRCRYPT_NOEXCEPT;

/* ---- State and errors --------------------------------------------------- */

/* ZRCrypt_CurrentState answers the state number; 1007 for a null context. */
ZRCRYPT_API int32_t ZRCrypt_CurrentState(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_GetLastErrorCode answers lastError; -1 for a null context. */
ZRCRYPT_API int32_t ZRCrypt_GetLastErrorCode(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_GetLastErrMessage copies the text of lastError into the context's
 * errorMessage and returns it (owned by the context); null for a null context. */
ZRCRYPT_API char* ZRCrypt_GetLastErrMessage(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
/* GetErrorMsgFromErrorCode answers the fixed text "No proper error message"
 * for every code (static storage). */
ZRCRYPT_API const char* GetErrorMsgFromErrorCode(int32_t code) ZRCRYPT_NOEXCEPT;
/* get_msg_string answers the same fixed text; get_msg_code answers -1. */
ZRCRYPT_API const char* get_msg_string(void) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t get_msg_code(void) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_CheckState is the state gate: 0 admits (states 1008, 1009). At 1005
 * or 1016 it moves to 1017 and answers 1006 unrecorded; at 1017 it wipes the
 * DRBG state and answers 1018; any other state records and answers 1006.
 * Callers answer 1006 whenever the gate refuses. 1007 for a null context. */
ZRCRYPT_API int32_t ZRCrypt_CheckState(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_CheckMode is the mode gate: 0 when modeFlag is 1 or algorithm is not
 * refused; else records and answers 1003. 1007 for a null context. */
ZRCRYPT_API int32_t ZRCrypt_CheckMode(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_SetErrStateReturn records code and state number, answers code. */
ZRCRYPT_API int32_t ZRCrypt_SetErrStateReturn(CryptoCTX* ctx, int32_t code, int32_t state) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_SetErrReturn records code, answers code. */
ZRCRYPT_API int32_t ZRCrypt_SetErrReturn(CryptoCTX* ctx, int32_t code) ZRCRYPT_NOEXCEPT;

/* ---- Hash and HMAC interface -------------------------------------------- */

/* ZRCrypt_Hash_Init starts hash 100-106 in the context (gated). 0 and state
 * 1008; 1004 (state 1009) for another number; 1006/1003 from the gates; 1010
 * (state 1009) when the state cannot be set up. A running hash or HMAC is
 * wiped and released first. */
ZRCRYPT_API int32_t ZRCrypt_Hash_Init(CryptoCTX* ctx, int32_t alg) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_Hash_Update feeds length bytes (0 allowed). 1002 for null data or a
 * negative length, 1010 when no hash runs, 1011 when the running state is not
 * a hash; each recorded with state 1009. */
ZRCRYPT_API int32_t ZRCrypt_Hash_Update(CryptoCTX* ctx, const unsigned char* data, int32_t length) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_Hash_Final writes the digest (at most 64 bytes) and its length,
 * wipes and releases the state. 1002, 1010, 1012 as the update. */
ZRCRYPT_API int32_t ZRCrypt_Hash_Final(CryptoCTX* ctx, unsigned char* out, int32_t* out_length) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_HMAC_Init starts HMAC 600-606 under the key (any length; gated).
 * 1002 (state unchanged) for a null key with a positive length, or a
 * negative length with 601-606 (HMAC-MD5 takes it as the empty key). */
ZRCRYPT_API int32_t ZRCrypt_HMAC_Init(CryptoCTX* ctx, int32_t alg, const unsigned char* key,
                                      int32_t key_length) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_HMAC_Update feeds length (>= 1) bytes; 1002 recorded, 1014. */
ZRCRYPT_API int32_t ZRCrypt_HMAC_Update(CryptoCTX* ctx, const unsigned char* data, int32_t length) ZRCRYPT_NOEXCEPT;
/* ZRCrypt_HMAC_Final writes the MAC (at most 64 bytes) and its length, wipes
 * and releases the state; 1002, 1015. */
ZRCRYPT_API int32_t ZRCrypt_HMAC_Final(CryptoCTX* ctx, unsigned char* out, int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* Dispatch by ctx->algorithm (the DRBG uses these on a private context).
 * hash_init/hmac_init: 0, 1000 when memory is exhausted, -1 for a number
 * outside the group; the state goes to subContext. hash_update answers 1004
 * for a number outside 100-106 or a running state that is not a hash; the
 * others -1. The finals write the output and its length and release (wiping)
 * the state; hash_final releases whatever runs even when it fails. */
ZRCRYPT_API int32_t hash_init(CryptoCTX* ctx) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t hash_update(CryptoCTX* ctx, const unsigned char* data, int32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t hash_final(CryptoCTX* ctx, unsigned char* out, int32_t* out_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t hmac_init(CryptoCTX* ctx, const unsigned char* key, int32_t key_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t hmac_update(CryptoCTX* ctx, const unsigned char* data, int32_t length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t hmac_final(CryptoCTX* ctx, unsigned char* out, int32_t* out_length) ZRCRYPT_NOEXCEPT;

/* ---- Power-up self tests ------------------------------------------------ */

/* ZRCrypt_SelfTest runs the known-answer tests in order and answers 0, or the
 * code of the first failing test (2001-2042, or 1-16 for a DRBG case) after
 * writing its line to standard error. */
ZRCRYPT_API int32_t ZRCrypt_SelfTest(void) ZRCRYPT_NOEXCEPT;

/* ---- The DRBG release that ZRCrypt_Final and the state gate call -------- */
/* ZRDrbg_hash_release sets the whole process-wide DRBG state to zero. */
ZRCRYPT_API void ZRDrbg_hash_release(void) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
