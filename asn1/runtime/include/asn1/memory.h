/* Memory of the ASN.1 runtime: world-level allocation, the tracked output
 * memory of decoders and copy routines, the encoder's 1024-octet chunks and
 * their join, temporary memory and the encoder's element-pointer stack.
 *
 * Every block an operation takes for its result is recorded in the world's
 * tracking blocks, so that a failing operation can release all of it.  On
 * success the entry forgets the records (_asn1_releaseMem): the blocks then
 * form the caller's value, released later with asn1FreePDU.
 *
 * Routines that cannot get memory raise message 6 with the size requested;
 * an exhausted caller's area raises message 1 with the area's size.
 */
#ifndef MORV_ASN1_MEMORY_H
#define MORV_ASN1_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#include "asn1/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ASN1_CHUNK_SIZE 1024
#define ASN1_TRACK_BLOCK_SIZE 496 /* sizeof(MemoryTrackBlock) */

/* ---- World-level functions (the world's hooks) ----------------------------- */

/* Call the allocate, reallocate and release hooks (realloc: null while the
 * hook is empty). */
void *asn1UserMalloc(Asn1World *world, size_t size);
void *asn1UserRealloc(Asn1World *world, void *block, size_t size);
void asn1UserFree(Asn1World *world, void *block);
void _asn1SetUserMallocFreeRealloc(Asn1World *world, Asn1WorldAlloc allocate,
                                   Asn1WorldFree release, Asn1WorldRealloc reallocate);
void _asn1GetUserMallocFreeRealloc(Asn1World *world, Asn1WorldAlloc *allocate,
                                   Asn1WorldFree *release, Asn1WorldRealloc *reallocate);
/* Through the world-level functions; null when absent (or failing). */
void *asn1Malloc(Asn1World *world, size_t size);
void *asn1Realloc(Asn1World *world, void *block, size_t size);
void asn1Free(Asn1World *world, void *block);
void *asn1GetMemory(Asn1World *world, size_t size);
void *asn1GetInitializedMemory(Asn1World *world, size_t size); /* zero-filled */
void asn1FreeMemory(Asn1World *world, void *block);

/* ---- Tracked output memory ------------------------------------------------- */

/* getMem: takes a block through allocator and records it (a null result too;
 * releasing skips null slots).  A new tracking block that cannot be had
 * raises 6 with 496.  Returns the block, null when the allocator failed. */
void *getMem(Asn1World *world, Asn1WorldAlloc allocator, size_t size);
/* Output memory of exactly size octets (records, nodes): the caller's area in
 * caller-output mode (message 1 with the area's size when short), else a
 * recorded heap block (message 6 with size).  Size 0 gives null. */
void *_asn1_dec_getfixmem(Asn1World *world, int64_t size);
/* The same with size rounded up to a multiple of 8 (contents). */
void *_asn1_dec_getmem_internal(Asn1World *world, int64_t size);
/* The same, zero-filled. */
void *_asn1_dec_getmem(Asn1World *world, int64_t size);
/* Releases one block of a value through asn1Free (the free routines). */
void _asn1_dec_free(Asn1World *world, void *block);

/* ---- Encoder chunks ------------------------------------------------------------ */

/* A new recorded 1024-octet chunk (message 1 in caller-output mode: the
 * caller's area is full; 6 with 1024 when memory runs out). */
unsigned char *_asn1_enc_getmem(Asn1World *world);
/* Joins the recorded chunks (filled from their ends; `unused` octets at the
 * start of the most recent chunk were not reached) into one block of exactly
 * the encoding's length: the first chunk taken ends the encoding.  Stores
 * length and block (block untouched for length 0), releases the chunks and
 * the tracking.  Message 6 with the length when memory runs out. */
void _asn1_set_outmem_d(Asn1World *world, int64_t unused, int64_t *length,
                        unsigned char **pointer);
/* Front-to-back joins (no generated code of this system uses them). */
void _asn1_set_outmem_p(Asn1World *world, int64_t *length, unsigned char **pointer);
void _asn1_set_outmem_pb(Asn1World *world, int64_t *length, unsigned char **pointer,
                         uint32_t flags);
void _asn1SetOutMemQueue(Asn1World *world, int64_t *length, unsigned char **pointer,
                         uint32_t flags);

/* ---- Releasing the tracking ------------------------------------------------------ */

/* Releases every recorded block (last first) through releaser, then the
 * further tracking blocks; the tracking is empty afterwards. */
void _asn1_freeMem(Asn1World *world, Asn1WorldFree releaser);
/* Forgets the recorded blocks (they now belong to the caller). */
void _asn1_releaseMem(Asn1World *world);
/* Makes the world's first tracking block current and empty (every entry
 * calls it before an operation). */
void _asn1_resetMem(Asn1World *world);

/* ---- Temporary memory (last in, first out) -------------------------------------- */

void *_asn1_dec_gettempmem(Asn1World *world, int64_t size);
void *_asn1_dec_realloctempmem(Asn1World *world, void *block, int64_t used, int64_t new_size);
/* Gives back everything taken after mark (a pointer returned by
 * _asn1_dec_gettempmem, or a point inside the newest block's used part). */
void _asn1_dec_freetempmem(Asn1World *world, void *mark);
void _asn1_freetempMem(Asn1World *world);

/* Caller's temporary buffer (never configured in this system). */
void *tmp_buf_malloc(Asn1World *world, int64_t size);
void tmp_buf_free(Asn1World *world, void *block);
void *_asn1_getdispmem(Asn1World *world, int64_t size);
void _asn1_freedispmem(Asn1World *world, void *block);

/* ---- Encoder element-pointer stack --------------------------------------------- */

/* A new 60-slot block above the top (message 6 with 496); returns its slots. */
void **_asn1_increment_enc_stack(Asn1World *world);
/* Releases the top block; returns the slots of the block below. */
void **_asn1_decrement_enc_stack(Asn1World *world);
/* The top block's count through count; returns its slots. */
void **_asn1_load_enc_stack(Asn1World *world, int32_t *count);
void _asn1_save_enc_stack(Asn1World *world, int32_t count);
/* Makes the extension's first block the top with the given count. */
void _asn1_reset_enc_stack(Asn1World *world, int32_t count);

/* ---- Clean-up after a failed encoding ------------------------------------------ */

/* Open SET OF collections (world->derBlocksRelease), temporary memory, then
 * the recorded output unless it went into the caller's area. */
void _asn1FreeEncMemory(Asn1World *world);
void _asn1_freeDerBlocks(Asn1World *world);
void _asn1_freeGlobals(Asn1World *world, int keep);

#ifdef __cplusplus
}
#endif

#endif
