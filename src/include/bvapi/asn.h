/* bvapi/asn.h: the toolkit's ASN.1 layer: the one runtime world, the
 * per-operation error context, the error-line format, the last code e_errno,
 * wrappers over the runtime's encode/decode/free/copy entries, object
 * identifiers and the algorithm maps, the DigestInfo encoder and two DER
 * element helpers.
 *
 * Conventions:
 * - Result codes are unsigned 32-bit: 0 success, the 2800x codes below, and
 *   ASN_UNKNOWN (all bits set, -1) for a number or identifier a lookup does
 *   not know.
 * - The world, its use count and e_errno are process-wide and unguarded:
 *   one caller at a time.
 * - An AsnContext is a 1024-byte block of NUL-terminated error text; each
 *   failure of a toolkit operation appends one line
 *   "[ERROR]::module(file:line)::function::value::message::0x%08X\n". The
 *   text never grows past the block: a line that does not fit is refused. */
#ifndef BVAPI_ASN_H
#define BVAPI_ASN_H

#include <stddef.h>
#include <stdint.h>

#include "asn1/runtime.h"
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

/* Result codes of the ASN layer. */
#define ASN_OK 0u
#define ASN_ERR_TIME 28001u          /* reading or converting a time text */
#define ASN_ERR_CONTEXT 28002u       /* context already open, or not allocated */
#define ASN_ERR_WORLD_INIT 28003u    /* the runtime world did not initialise */
#define ASN_ERR_ENCODE 28004u        /* encoding a value failed */
#define ASN_ERR_DECODE 28005u        /* decoding a value failed */
#define ASN_ERR_LINE_TOO_LONG 28006u /* an error line does not fit the context */
#define ASN_UNKNOWN 0xFFFFFFFFu      /* -1: unknown number, identifier or argument */

/* Size of an AsnContext block, terminator included. */
#define ASN_CONTEXT_SIZE 1024

/* AsnContext: the error text of one operation (ASN_CONTEXT_SIZE bytes). The
 * caller holds one pointer to it, null while there is none. */
typedef char AsnContext;

/* The ASN layer's process-wide state, exported under these names (a host
 * may read it through dlsym). */
/* The one runtime world that every runtime call of the toolkit receives. */
extern Asn1World* _world;
/* Number of open uses of the world (0 at load). */
extern int32_t asn1Count;
/* Last result code of the ASN layer and of the units that set it. */
extern int32_t e_errno;

/* ---- World and context ------------------------------------------------- */

/* ASN_Asn1Init opens one use of the world. The first use initialises it
 * (asn1init with pkix1, DER, flags 0xA00). 0; 28003 when initialisation
 * fails (the count is then unchanged). Each success is matched by one
 * ASN_Asn1Release. */
uint32_t ASN_Asn1Init(void) BVAPI_NOEXCEPT;
/* ASN_Asn1Release gives one use back; the last one terminates the world.
 * Always 0. */
uint32_t ASN_Asn1Release(void) BVAPI_NOEXCEPT;
/* ASN_Init opens a use of the world and stores a new zero-filled context in
 * *context. 28002 for a null pointer, a pointer that already holds a
 * context, or a failed allocation (the world use given back); 28003 from the
 * world. */
uint32_t ASN_Init(AsnContext** context) BVAPI_NOEXCEPT;
/* ASN_Release frees the context held in *context (wiped first), clears the
 * pointer and gives the world use back. Nothing for a null pointer or a
 * pointer holding none. Always 0. */
uint32_t ASN_Release(AsnContext** context) BVAPI_NOEXCEPT;

/* ASN_SetErrorMsg appends one error line to the context:
 * "[ERROR]::" module "(" file ":" line ")::" function "::" value "::" message
 * "::0x%08X\n". file is cut after its last backslash and bounded to 299
 * characters; a null value gives "(value)", a null message "(errmsg)", a
 * null module or function an empty text. 0; 28006 when the line is longer
 * than 1024 characters or does not fit the room left in the context
 * (nothing appended); -1 for a null context. The text stays terminated. */
uint32_t ASN_SetErrorMsg(AsnContext* context, const char* module, const char* file, uint32_t line,
                         const char* function, const char* value, uint32_t code, const char* message) BVAPI_NOEXCEPT;

/* ASN_GetErrMsg copies the context's text without its final line end into
 * area (which must hold ASN_CONTEXT_SIZE bytes) and terminates it. A null
 * context writes "asn is not init". 0; -1 for a null area (nothing
 * written). */
uint32_t ASN_GetErrMsg(const AsnContext* context, char* area) BVAPI_NOEXCEPT;

/* ---- Runtime wrappers (the one world) ------------------------------------ */

/* ASN_Encode: asn1Encode of value as PDU pdu into *out (out->value null: the
 * runtime allocates; release with ASN_ResetAsn1Buf). The runtime's code. */
int ASN_Encode(int pdu, void* value, EncodedBuffer* out) BVAPI_NOEXCEPT;
/* CL_GetEncodedPDU: encodes value as PDU pdu; out (taken as empty) receives
 * a copy of the encoding. 0 (e_errno 0); 28004 when encoding fails (the
 * runtime's message printed through asn1Print, e_errno 28004); -1 for a
 * null out or a failed copy. */
uint32_t CL_GetEncodedPDU(int pdu, void* value, _UString* out) BVAPI_NOEXCEPT;
/* FormatFreeDecode: asn1Decode of *in as PDU *pdu into *value (*value null:
 * a new value released with ASN_freePDU). 0, or 28005 for any failure. */
uint32_t FormatFreeDecode(int* pdu, EncodedBuffer* in, void** value) BVAPI_NOEXCEPT;
/* ASN_ResetAsn1Buf frees a runtime-allocated encoding and zeroes the
 * record; a null record is left alone. */
void ASN_ResetAsn1Buf(EncodedBuffer* buffer) BVAPI_NOEXCEPT;
/* ASN_freePDU releases a decoded or copied value of PDU pdu. Always 0. */
uint32_t ASN_freePDU(int pdu, void* value) BVAPI_NOEXCEPT;
/* ASN_copyPDU: asn1CpyValue(world, pdu, value, out); its code. */
int ASN_copyPDU(Asn1World* world, void** out, void* value, int pdu) BVAPI_NOEXCEPT;
/* ASN_cmpPDU: asn1CmpValue(world, pdu, a, b); its code (the schema has no
 * compare entry, so never 0 for two values). */
int ASN_cmpPDU(Asn1World* world, void* a, void* b, int pdu) BVAPI_NOEXCEPT;
/* ASN_FreeList frees the nodes of a SafeContents list (PDU 159) whose first
 * field is the next pointer, not what they point to. Always -1. */
int ASN_FreeList(void* list, int pdu) BVAPI_NOEXCEPT;
/* CL_MemFree: BV_free of a non-null pointer. */
void CL_MemFree(void* pointer) BVAPI_NOEXCEPT;

/* ---- Object identifiers and algorithm numbers ---------------------------- */

/* ASN_oidcpy: destination receives a new zeroed block (source length + 1,
 * released with BV_free) holding the source's octets, and its length. On a
 * failed allocation or a null argument the destination is {0, null}. */
void ASN_oidcpy(EncodedOid* destination, const EncodedOid* source) BVAPI_NOEXCEPT;
/* ASN_oidcmp: 0 when lengths and octets are equal (e_errno set to 0), else
 * 1 (also for a null argument). */
int ASN_oidcmp(const EncodedOid* a, const EncodedOid* b) BVAPI_NOEXCEPT;
/* ASN_DotValToOID: out receives the encoded identifier of a dotted text in a
 * new block released with BV_free. The runtime's code (0 success); -1 for
 * null arguments or a failed allocation. */
int ASN_DotValToOID(const char* dotted, EncodedOid* out) BVAPI_NOEXCEPT;
/* ASN_OIDToDotVal writes the dotted text of oid, terminated, into area of
 * area_size bytes. The runtime's code (0 success); -1 for null arguments or
 * a text that does not fit the area (area then holds ""). */
int ASN_OIDToDotVal(const EncodedOid* oid, char* area, size_t area_size) BVAPI_NOEXCEPT;

/* ASN_SignID2PkeyID: 700 for the signature numbers 201, 203, 204, 205;
 * else -1. ASN_SignID2HashID: 102, 104, 105, 106 for them; else -1. */
int ASN_SignID2PkeyID(int sign) BVAPI_NOEXCEPT;
int ASN_SignID2HashID(int sign) BVAPI_NOEXCEPT;
/* ASN_ObjID2SignID: 201, 203, 204, 205 for sha1/256/384/512WithRSAEncryption;
 * ASN_ObjID2HashID: 102-106 for SHA-1, SHA-224, SHA-256, SHA-384, SHA-512;
 * else (null included) -1. */
int ASN_ObjID2SignID(const EncodedOid* oid) BVAPI_NOEXCEPT;
int ASN_ObjID2HashID(const EncodedOid* oid) BVAPI_NOEXCEPT;
/* ASN_GetNum2OID: the identifier of 700, 201, 203-205, 102-106 (constant
 * data, not to be freed); null for another number. */
const EncodedOid* ASN_GetNum2OID(int number) BVAPI_NOEXCEPT;

/* ASN_EncodeSign: out (taken as empty) receives the DER DigestInfo of hash
 * under the hash of signature number sign (201, 203, 204, 205), parameters
 * an explicit NULL. 0; -1 for another number, a null argument or a failed
 * encoding. */
uint32_t ASN_EncodeSign(int sign, const _UString* hash, _UString* out) BVAPI_NOEXCEPT;

/* ---- DER elements --------------------------------------------------------- */

/* ASN_get reads the header of the DER element at element, of which at most
 * available bytes may be read. Accepted tags: 0x02-0x06, 0x0C, 0x13, 0x14,
 * 0x16-0x18, 0x30, 0x31, 0x80-0x86, 0xA0-0xAD, 0xB3, 0xB5; lengths in short
 * form or 0x81-0x84. For an INTEGER whose first content octet is a 0 before
 * an octet with its high bit set, and for a BIT STRING's unused-bits octet,
 * the content starts one octet later. *content (when content is not null)
 * and *length receive the content; the result is the whole element's size.
 * Refused (result 0, *content null, *length untouched): a null element, an
 * unknown tag or length form, an element that runs past available, and a
 * BIT STRING without its unused-bits octet. */
uint32_t ASN_get(const unsigned char* element, size_t available, const unsigned char** content,
                 int32_t* length) BVAPI_NOEXCEPT;
/* ASN_set writes one DER element of the given tag around length content
 * bytes into out and answers the bytes written (0 for null content or a
 * negative length). An INTEGER's content is an unsigned big-endian
 * magnitude (surplus leading zeros dropped, a 0 put in front of a high bit) BVAPI_NOEXCEPT;
 * a BIT STRING gets a 0 unused-bits octet. out must hold length + 6 bytes. */
uint32_t ASN_set(unsigned char* out, const unsigned char* content, int32_t length, int tag) BVAPI_NOEXCEPT;
/* bin2str: *text receives a new text of two lower-case hex digits per byte
 * (empty for a count below 1), released with BV_free; null when it cannot be
 * allocated or text is null. */
void bin2str(const unsigned char* bytes, int count, char** text) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
