/* zrcrypt/drbg.h: the module's random bit generator, a Hash_DRBG after NIST
 * SP 800-90A with SHA-256, prediction resistance on, a continuous test on
 * every request of the numbered interface, and its own entropy gathering.
 *
 * The generator's state is one process-wide record (InternalState) that
 * belongs to no context; ZRDrbg_hash_release and the module's shutdown wipe
 * it. Nothing here is thread safe. Internal result codes are the ZRDRBG_
 * values below; the codes of the hash dispatch pass through. */
#ifndef ZRCRYPT_DRBG_H
#define ZRCRYPT_DRBG_H

#include <stdint.h>

#include "zrcrypt/module.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZRDRBG_ERR_MEMORY = 100,        /* memory exhausted */
  ZRDRBG_ERR_EMPTY_RELEASE = 101, /* release of an empty buffer */
  ZRDRBG_ERR_ARGUMENT = 103,      /* bad argument */
  ZRDRBG_ERR_HASH = 105,          /* unsupported hash */
  ZRDRBG_ERR_EMPTY_INPUT = 106,   /* empty input */
  ZRDRBG_ERR_DEVICE = 108,        /* the random device failed */
  ZRDRBG_ERR_OTHER = -1
};

enum {
  ZRDRBG_MAX_SEED_BYTES = 112,
  ZRDRBG_ENTROPY_BYTES = 888,
  ZRDRBG_NONCE_MAX = 1048
};

/* The process-wide working state (all integers 32-bit, in this order). */
typedef struct InternalState {
  unsigned char V[ZRDRBG_MAX_SEED_BYTES]; /* working value, seedLength bytes used */
  int32_t seedLength;                     /* 55 or 111 */
  unsigned char C[ZRDRBG_MAX_SEED_BYTES]; /* constant, cLength bytes used */
  int32_t cLength;
  int32_t reseedCounter;                  /* generate calls since the last (re)seed, from 1 */
  int32_t predictionResistance;           /* 1 on, 0 off */
  int32_t hashNumber;                     /* module hash number (101, 103-106) */
  int32_t blockCount;                     /* hash blocks per Hash_df output */
  int32_t entropyLength;                  /* bytes of entropy to gather (888) */
  int32_t nonceLength;                    /* bytes of nonce to gather (888) */
  int32_t outputLength;                   /* bytes of one hash output */
  int32_t instantiated;                   /* 1 once instantiation succeeded */
} InternalState;

/* ---- Numbered interface -------------------------------------------------- */

/* ZRCrypt_DRBG_GenRandom fills count bytes of out (gated). 0 with state 1008;
 * 1006/1003 from the gates; 1002, 1027 or 1028 recorded with state 1009; 1028
 * recorded with state 1016 when the continuous test fails (the output has
 * been written in that case). */
ZRCRYPT_API int32_t ZRCrypt_DRBG_GenRandom(CryptoCTX* ctx, unsigned char* out, int32_t count) ZRCRYPT_NOEXCEPT;

/* _ZRCrypt_DRBG_GenRandom fills count bytes without a context, instantiating
 * the generator on first use. 0; 1002 for null out or count < 1; 1027 when
 * instantiation fails (the state is wiped); 1028 when the request fails. */
ZRCRYPT_API int32_t _ZRCrypt_DRBG_GenRandom(unsigned char* out, int32_t count) ZRCRYPT_NOEXCEPT;

/* ZRCrypt_RandomOverlapTest, the continuous test, run in state 1015 after a
 * request: draws a fresh block and compares the generator's internal output
 * blocks (at least 16 bytes each, so that a short request cannot fail by
 * chance) of the two requests. 0 when they differ; -1 when they are equal or
 * the draw fails, or for null output or count < 1; 1006 (not recorded) in
 * any other state; 1007 for a null context. The fresh block is wiped. */
ZRCRYPT_API int32_t ZRCrypt_RandomOverlapTest(CryptoCTX* ctx, const unsigned char* output,
                                              int32_t count) ZRCRYPT_NOEXCEPT;

/* ---- Hash_DRBG ----------------------------------------------------------- */

/* ZRDrbg_hash_setAdministrativeInfo takes the parameters of the hash number
 * into the state; 105 for a hash other than 101, 103, 104, 105, 106. */
ZRCRYPT_API int32_t ZRDrbg_hash_setAdministrativeInfo(int32_t hash) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_init instantiates from gathered entropy and nonce and the
 * optional personalisation string; on failure the state is wiped and the
 * code answered. ZRDrbg_hash_initSecure also sets prediction resistance. */
ZRCRYPT_API int32_t ZRDrbg_hash_init(int32_t hash, const unsigned char* pers, int32_t pers_length) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRDrbg_hash_initSecure(int32_t hash, const unsigned char* pers,
                                           int32_t pers_length) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_SelfTestinit wipes the state, stores the hash number and takes
 * its parameters (the known-answer test's start; no entropy gathered). */
ZRCRYPT_API int32_t ZRDrbg_hash_SelfTestinit(int32_t hash) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_setPredictionResistance sets the flag (1 on, 0 off). */
ZRCRYPT_API void ZRDrbg_hash_setPredictionResistance(int32_t on) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_seeding: the instantiate step from given inputs:
 * V = Hash_df(entropy || nonce || pers), C = Hash_df(0x00 || V), counter 1,
 * instantiated. Needs the parameters set. */
ZRCRYPT_API int32_t ZRDrbg_hash_seeding(const unsigned char* entropy, int32_t entropy_length,
                                        const unsigned char* nonce, int32_t nonce_length,
                                        const unsigned char* pers, int32_t pers_length) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_reseed: V = Hash_df(0x01 || V || entropy || add), C, counter 1. */
ZRCRYPT_API int32_t ZRDrbg_hash_reseed(const unsigned char* entropy, int32_t entropy_length,
                                       const unsigned char* add, int32_t add_length) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_genRandomBit: the generate step (count bytes). */
ZRCRYPT_API int32_t ZRDrbg_hash_genRandomBit(unsigned char* out, int32_t count,
                                             const unsigned char* add, int32_t add_length) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_internalRenewel: V = V + Hash(0x03 || V) + C + counter; counter + 1. */
ZRCRYPT_API int32_t ZRDrbg_hash_internalRenewel(void) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_genRandom: one request with the reseeds around it. */
ZRCRYPT_API int32_t ZRDrbg_hash_genRandom(unsigned char* out, int32_t count,
                                          const unsigned char* add, int32_t add_length) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_release sets the whole state to zero (declared in module.h). */
/* ZRDrbg_hash_IsNotFirst answers the instantiated flag. */
ZRCRYPT_API int32_t ZRDrbg_hash_IsNotFirst(void) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_hashing: one hash of the data with the state's hash number. */
ZRCRYPT_API int32_t ZRDrbg_hash_hashing(unsigned char* out, int32_t* out_length,
                                        const unsigned char* data, int32_t length) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_hash_hashDf: Hash_df over a buffer whose first byte is the counter,
 * incremented before each of the block-count hashes; the first length bytes
 * of the concatenation go to out. */
ZRCRYPT_API int32_t ZRDrbg_hash_hashDf(unsigned char* out, int32_t length, unsigned char* buffer,
                                       int32_t buffer_length) ZRCRYPT_NOEXCEPT;

/* ---- Support ------------------------------------------------------------- */
ZRCRYPT_API void ZRDrbg_util_convertIntToBin(unsigned char out[4], uint32_t value) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_util_addInput appends n bytes to the growing buffer *buffer of
 * *length bytes (the old buffer is wiped and released); 106 for n < 1, 100
 * when memory is exhausted. */
ZRCRYPT_API int32_t ZRDrbg_util_addInput(unsigned char** buffer, int32_t* length,
                                         const unsigned char* bytes, int32_t n) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_util_zerorizeMemory wipes and releases a buffer; 101 for null or a
 * length below 1. */
ZRCRYPT_API int32_t ZRDrbg_util_zerorizeMemory(unsigned char* buffer, int32_t length) ZRCRYPT_NOEXCEPT;

/* ---- Entropy sources (little-endian 32-bit values) ----------------------- */
ZRCRYPT_API int32_t ZRDrbg_entropy_getTimeEntropy(unsigned char out[8]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRDrbg_entropy_getClockEntropy(unsigned char out[4]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRDrbg_entropy_getProcessIdEntropy(unsigned char out[4]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRDrbg_entropy_getThreadIdEntropy(unsigned char out[4]) ZRCRYPT_NOEXCEPT;
/* n bytes from the system's random source (getrandom, else /dev/urandom);
 * -1 when it fails. */
ZRCRYPT_API int32_t ZRDrbg_entropy_getRandomDeviceEntropy(unsigned char* buffer, int32_t n) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRDrbg_entropy_getMemoryStatusEntropy(unsigned char out[32]) ZRCRYPT_NOEXCEPT;
ZRCRYPT_API int32_t ZRDrbg_entropy_getHddStatusEntropy(unsigned char out[12]) ZRCRYPT_NOEXCEPT;
/* Up to 84 bytes of system identification texts; answers the bytes written. */
ZRCRYPT_API int32_t ZRDrbg_entropy_getOsStatusEntropy(unsigned char out[84]) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_entropy_getEntropy fills length (>= 150) bytes; 103 for a shorter
 * length or null buffer, 108 when the random device fails. */
ZRCRYPT_API int32_t ZRDrbg_entropy_getEntropy(unsigned char* buffer, int32_t length) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_entropy_getNonce reads length (1..1048) bytes of the random device;
 * 103 for a bad argument, 108 when the device fails. */
ZRCRYPT_API int32_t ZRDrbg_entropy_getNonce(unsigned char* buffer, int32_t length) ZRCRYPT_NOEXCEPT;
/* ZRDrbg_entropy_getNetworkStatusEntropy: SHA-512 of a network-statistics
 * program's output (not called by the generator). */
ZRCRYPT_API int32_t ZRDrbg_entropy_getNetworkStatusEntropy(unsigned char out[64]) ZRCRYPT_NOEXCEPT;
/* CallProcess runs the program (no shell, no signal handlers touched) with
 * its standard output on a pipe, copies the first output it reads as text
 * into out (at most out_size - 2 characters) and answers the program's exit
 * status (0 when it did not end normally); -1 for a missing argument or
 * out_size < 1, -2 pipe failure, -3 non-blocking set-up failure, -4 when the
 * program cannot be started. */
ZRCRYPT_API int32_t CallProcess(const char* path, char* const argv[], char* out, int32_t out_size) ZRCRYPT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
