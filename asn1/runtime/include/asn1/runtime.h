/* The ASN.1 runtime's world, control table and public entries.
 *
 * Everything the runtime does runs against one context record, the world
 * (Asn1World): memory and print hooks, the control table of the generated
 * schema, the encoding rules, the flag words, the message text, the context
 * of the running operation and its work areas.  The PKI toolkit keeps one
 * world for the process, initialises it with asn1init(world, pkix1), selects
 * DER (3) and the flags 0xA00, and names every type by its PDU number
 * (1..ASN1_PDU_COUNT).
 *
 * Return codes of the public entries are the return codes of the message
 * table (asn1/errors.h); 0 is success.  No entry lets a C++ exception out.
 *
 * Flags are held in 64 bits in the world and handed to drivers and PDU
 * encoders as their low 32 bits.
 */
#ifndef MORV_ASN1_RUNTIME_H
#define MORV_ASN1_RUNTIME_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "asn1/ber.h" /* TimeValue, OpenType, the drivers asn1BerEncode/asn1BerDecode */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Asn1World Asn1World;
typedef struct Asn1WorldExtension Asn1WorldExtension;
typedef struct ControlTable ControlTable;
typedef struct XApiEntries XApiEntries;
typedef struct ContextRecord ContextRecord;
typedef struct ContextFrame ContextFrame;
typedef struct MemoryTrackBlock MemoryTrackBlock;
typedef struct Asn1TempBlock Asn1TempBlock;

/* Version of the runtime; a control table must carry the same number. */
#define ASN1_RUNTIME_VERSION 17
/* Number of PDUs of the schema; the PDU tables have one more (empty) slot. */
#define ASN1_PDU_COUNT 267
#define ASN1_PDU_TABLE_SLOTS (ASN1_PDU_COUNT + 1)

/* Encoding rules numbers. */
enum {
  ASN1_RULES_BER = 0,
  ASN1_RULES_PER_ALIGNED = 1,
  ASN1_RULES_PER_UNALIGNED = 2,
  ASN1_RULES_DER = 3,
  ASN1_RULES_ECN = 4,
  ASN1_RULES_XER = 5,
  ASN1_RULES_CXER = 6,
  ASN1_RULES_CER = 7,
  ASN1_RULES_EXER = 8,
  ASN1_RULES_OER = 9
};

/* Flag bits read by the runtime (same meaning in both words unless said). */
#define ASN1_FLAG_PRINT_ERRORS 0x2u         /* entry errors also printed via asn1Print */
#define ASN1_FLAG_COUNT_ONLY 0x40u          /* encoding: only count the octets */
#define ASN1_FLAG_FRONT_OF_AREA 0x80u       /* encoding: result starts the caller's area */
#define ASN1_FLAG_NO_TRAPPING 0x200u        /* no SIGSEGV/SIGBUS trapping (always on here) */
#define ASN1_FLAG_RELAXED_BER 0x400u        /* decoding: relaxed BER (off for DER) */
#define ASN1_FLAG_NO_SIZE_CHECKS 0x800u     /* no SIZE, time-range and list-count checks */
#define ASN1_FLAG_REFUSE_EMPTY_OPEN 0x2000u /* decoding: an empty open type is refused */
#define ASN1_FLAG_TRAPPING 0x20000u         /* setters: removes 0x200 */
#define ASN1_FLAG_OPEN_NO_ENCODING 0x80000u /* open types: encodings not copied/compared */
#define ASN1_FLAG_OPEN_NO_DECODED 0x100000u /* open types: decoded values not copied/compared */
#define ASN1_FLAG_REFUSE_EMPTY_ANY 0x20000000u

/* Current operation values (Asn1World.operation). */
#define ASN1_OPERATION_ENCODE 2
#define ASN1_OPERATION_DECODE 5

/* EncodedBuffer: an encoding, or any run of octets the runtime hands out.
 * A null value on entry to an output asks the runtime to allocate it; the
 * caller then releases it with asn1FreeBuf. */
typedef struct EncodedBuffer {
  int64_t length;
  unsigned char *value;
} EncodedBuffer;

/* EncodedOid: an OBJECT IDENTIFIER (or RELATIVE-OID) as its contents octets,
 * without identifier and length. */
typedef struct EncodedOid {
  uint16_t length;
  unsigned char *value;
} EncodedOid;

/* Routine types of the generated schema. */
typedef void *(*Asn1PduDecoder)(Asn1World *world);
typedef void (*Asn1PduEncoder)(Asn1World *world, void *value, unsigned char **output_address,
                               int64_t *output_length, uint32_t flags);
typedef void (*Asn1PduFree)(Asn1World *world, void *value);

/* Asn1PduTables: the PDU tables of a generated schema as the dispatchers
 * reach them, through the world (its initialiser installs them): the routines
 * of PDU n in slot n-1 for n = 1..count.  A schema built for tests declares
 * only the PDUs it uses, so count is the schema's and not ASN1_PDU_COUNT. */
typedef struct Asn1PduTables {
  int32_t count;
  const Asn1PduDecoder *decoders;
  const Asn1PduEncoder *encoders;
  const Asn1PduFree *frees;
} Asn1PduTables;

/* Drivers of one codec family (asn1LinkBer fills the BER/DER/CER slots). */
typedef int (*Asn1EncodeDriver)(Asn1World *world, int pdu, void *value, EncodedBuffer *output,
                                uint32_t flags);
typedef int (*Asn1DecodeDriver)(Asn1World *world, int *pdu, EncodedBuffer *input, void **value,
                                uint32_t flags);

/* Hooks. */
typedef void *(*Asn1AllocHook)(size_t size);
typedef void *(*Asn1ReallocHook)(void *block, size_t size);
typedef void (*Asn1FreeHook)(void *block);
typedef void *(*Asn1WorldAlloc)(Asn1World *world, size_t size);
typedef void *(*Asn1WorldRealloc)(Asn1World *world, void *block, size_t size);
typedef void (*Asn1WorldFree)(Asn1World *world, void *block);
typedef int (*Asn1PrintFunction)(FILE *stream, const char *format, ...);
typedef int (*Asn1UserPrint)(Asn1World *world, const char *format, ...);
typedef int (*Asn1UserVprint)(Asn1World *world, const char *format, va_list arguments);

/* ControlTable: the generated schema's entry points (one instance,
 * `_entry_points`, exported through the pointer `pkix1`). */
struct ControlTable {
  int (*init)(Asn1World *world);                               /* _asn1init_pkix1 */
  void (*encode)(Asn1World *world, int pdu, void *value);      /* _emInformationFramework */
  void (*decode)(Asn1World *world, int *pdu, void **value);    /* _dmInformationFramework */
  int (*free_entry)(Asn1World *world, int pdu, void *value);   /* _fmInformationFramework */
  uint16_t version;                                            /* ASN1_RUNTIME_VERSION */
  uint64_t reserved1[2];
  uint16_t layout; /* checked field: 0 or 16 (0 here) */
  uint64_t reserved2[4];
};

/* Extra entry table (`_asn1_xapi_entries`), installed by the generated
 * initialiser through asn1InitXAPIentries. */
struct XApiEntries {
  uint64_t mask; /* 0x1f */
  int (*copy)(Asn1World *world, int pdu, void *source, void **destination);
  int (*compare)(Asn1World *world, int pdu, void *first, void *second); /* null here */
  void *reserved_entry1;
  void *reserved_entry2;
  uint16_t version; /* 0 or 2 accepted (2 here) */
  uint64_t reserved1[4];
  uint16_t layout; /* checked by asn1DupWorld: must be 0 */
  uint64_t reserved2[2];
};

/* ContextRecord: what the error composer says of a component, list element
 * or PDU (generated table `_context_id`).  A PDU's own record carries the
 * PDU's name as its component name. */
struct ContextRecord {
  const char *component; /* null for the element type of a SEQUENCE OF / SET OF */
  const char *type;
  int32_t kind; /* 0 BOOLEAN, 1 INTEGER, 2 ENUMERATED, 4 BIT STRING, 5 OCTET STRING,
                   6 NULL, 7 SEQUENCE, 8 SEQUENCE OF, 9 SET, 10 SET OF, 11 CHOICE,
                   12 character string, 13 OBJECT IDENTIFIER, 14 time, 15 ANY,
                   16 open type */
};

/* ContextFrame: lives in the frame of the routine that pushed it; the
 * world's frameList points at the innermost one. */
struct ContextFrame {
  ContextFrame *previous;
  const ContextRecord *record;
  int64_t element; /* position of the current element while a list is worked on */
};

/* MemoryTrackBlock: records the blocks one operation took (496 octets). */
#define ASN1_TRACK_SLOTS 60
struct MemoryTrackBlock {
  uint64_t count; /* 16-bit count held in a word */
  void *blocks[ASN1_TRACK_SLOTS];
  MemoryTrackBlock *next; /* tracking: next block; element stack: block below */
};

/* Header of a temporary block: {older block, saved top, saved low mark}. */
struct Asn1TempBlock {
  Asn1TempBlock *older;
  unsigned char *saved_top;
  unsigned char *saved_low;
};

/* Object-set table entry (filled only by asn1InitXObjectSetTable). */
typedef struct Asn1ObjectSetNode {
  struct Asn1ObjectSetNode *next;
} Asn1ObjectSetNode;
typedef struct Asn1ObjectSetEntry {
  void *owned;              /* block owned by the entry, released by asn1term */
  Asn1ObjectSetNode *nodes; /* list owned by the entry, released by asn1term */
  uint64_t words[2];
} Asn1ObjectSetEntry;

/* Asn1World: the runtime's context record.  Fields in order. */
struct Asn1World {
  Asn1AllocHook allocHook;
  Asn1ReallocHook reallocHook; /* not set by initialisation */
  Asn1FreeHook freeHook;
  FILE *outStream;                  /* from asn1out, default stdout */
  Asn1PrintFunction printFunction;  /* from asn1prnt, default fprintf */
  void *userField;
  const ControlTable *controlTable; /* null: uninitialised */
  int32_t encodingRules;
  uint64_t encodingFlags;
  uint64_t decodingFlags;
  /* Size of an output area the caller hands to asn1Decode / asn1CpyValue;
   * after a decode: the octets the value took. */
  int64_t decodingOutputLength;
  char messageText[512];
  void *jumpTarget;       /* recovery record of the active entry (opaque) */
  void *savedSignals[2];  /* signal trapping is not built; kept null */
  int32_t lastCode;       /* code of the last composed message */
  char *messageBuffer;    /* null: compose no text */
  uint8_t callerBuffer;   /* output of the running operation goes into the caller's area */
  uint8_t tagPending;     /* decoders: the next identifier has been read already */
  uint8_t lastConstructed; /* constructed bit (0x20 or 0) of the last identifier read */
  uint8_t allowEmptyOutput; /* front-to-back joining may give no block at all */
  ContextFrame *frameList;
  int32_t pduNumber; /* 0 outside a PDU */
  const ContextRecord *pduContext;
  int32_t operation; /* ASN1_OPERATION_ENCODE / ASN1_OPERATION_DECODE */
  /* Output cursor and octets left: the caller's area while decoding into it;
   * the output position and length while encoding. */
  unsigned char *outputAddress;
  int64_t outputLength;
  /* Allocation tracking of the running operation. */
  MemoryTrackBlock trackFirst;
  MemoryTrackBlock *trackCurrent;
  /* Temporary memory. */
  Asn1TempBlock *tempList;
  unsigned char *tempLow; /* end of what is in use */
  unsigned char *tempTop; /* end of the current area */
  /* Encoder work areas. */
  void *derBlocks;                              /* innermost open SET OF collection */
  void (*derBlocksRelease)(Asn1World *world);   /* discards every open collection */
  int64_t outputCount;                          /* count-only mode: octets counted */
  int64_t areaSize; /* size of the caller's area of the running operation (message 1) */
  /* Octets taken for the running operation (or the caller's area size). */
  int64_t bytesTaken;
  uint8_t worldFlags; /* bit 1: schema generated with DER; bit 0: relaxed BER state */
  Asn1World *parent;  /* always null in this system */
  const unsigned char *inputCursor;
  int64_t inputLeft;
  Asn1UserPrint userPrint;
  Asn1WorldAlloc userMalloc;
  Asn1WorldRealloc userRealloc;
  Asn1WorldFree userFree;
  Asn1WorldExtension *extension;
};

#define ASN1_WORLD_DER_SUPPORT 0x2u
#define ASN1_WORLD_RELAXED 0x1u

/* Asn1WorldExtension: allocated by asn1init through the allocate hook. */
struct Asn1WorldExtension {
  int64_t inputTaken; /* input octets taken by the last decode */
  Asn1UserVprint userVprint;
  Asn1AllocHook allocHook; /* hooks at the time of asn1init */
  Asn1FreeHook freeHook;
  int64_t tempBufferSize; /* caller's temporary buffer: never configured here */
  unsigned char *tempBuffer;
  MemoryTrackBlock encStackFirst; /* encoder element-pointer stack */
  MemoryTrackBlock *encStackTop;
  int32_t objectSetSelector;
  void *objectSetPointer;
  int32_t objectSetCount;
  Asn1ObjectSetEntry *objectSetTable;
  uint64_t objectSetWord;
  const XApiEntries *xapi;
  int32_t ruleBitCount;
  uint8_t defaultRuleBits;
  const uint8_t *ruleBits; /* generated-rules bitmap */
  uint64_t compatibilityFlags;
  int32_t stringNestingLimit; /* constructed strings: 10 */
  int32_t stringNestingDepth;
  int32_t nestingLimit; /* SET, SEQUENCE, SET OF, SEQUENCE OF, CHOICE: 64 (0: no limit) */
  int32_t nestingDepth;
  int64_t decoderState[4]; /* decoder work state (owned by the decode driver) */
  int (*openTypeCopyHook)(Asn1World *world, void *source, void *destination);
  int (*openTypeCompareHook)(Asn1World *world, void *first, void *second);
  uint64_t debugFlags; /* 0 in this system */
  /* Trace state: output position and length remembered by the encode trace. */
  unsigned char *traceOutput;
  int64_t traceLength;
  char *heapMessage; /* message text longer than 512 characters */
  /* Arena of the value being decoded (null until its first block) and the
   * size of its first chunk (0: the decoding takes separate blocks). */
  void *arena;
  int64_t arenaFirstChunk;
  /* Arena of the value that asn1FreePDU is releasing. */
  void *arenaReleasing;
  /* The schema's PDU tables, installed by the generated initialiser (null
   * until then: every PDU number is then out of range). */
  const Asn1PduTables *pduTables;
};

/* ---- Globals ---------------------------------------------------------------- */

extern Asn1AllocHook mallocp;             /* default malloc (set by asn1Minit) */
extern Asn1FreeHook freep;                /* default free */
extern FILE *asn1out;                     /* default: standard output */
extern Asn1PrintFunction asn1prnt;        /* default fprintf */
extern int32_t asn1DefaultEncodingRules;  /* 0, BER */
extern const int _asn1_version_number;    /* 17 */
extern const char *const _enc_rule_name[10];
/* Character classes: 0x100 upper-case letter, 0x4 decimal digit, ... */
extern const uint16_t _asn1CharFlags[256];

/* ---- The generated schema (asn1/types) -------------------------------------- */

extern const ControlTable *const pkix1;
extern const ControlTable _entry_points;
extern const XApiEntries _asn1_xapi_entries;
/* The PDU tables (ASN1_PDU_TABLE_SLOTS entries, the last one null).  The
 * runtime itself reaches them only through the world (Asn1PduTables). */
extern const Asn1PduDecoder _Decoders[];
extern const Asn1PduEncoder _Encoders[];
extern const Asn1PduFree _FreePDU[];
extern const uint8_t _privateFlags[];
int _asn1init_pkix1(Asn1World *world);

/* ---- Public entries ------------------------------------------------------- */

/* asn1Minit: fills the hooks from the globals (setting mallocp, freep and
 * asn1prnt to malloc, free and fprintf first when mallocp or freep is null).
 * Returns 0. */
int asn1Minit(Asn1World *world);
/* asn1init: clears and initialises world for the schema of control_table.
 * 0; 6 null world; 8 extension not allocated; 20 null control table; 21 no
 * init entry; 7 version mismatch or unacceptable table.  A failure leaves no
 * extension and no control table behind. */
int asn1init(Asn1World *world, const ControlTable *control_table);
/* asn1term: releases the extension and what it holds; the world becomes
 * uninitialised.  Nothing for a null or uninitialised world. */
void asn1term(Asn1World *world);
/* asn1DupWorld: destination becomes a second initialised world with the
 * settings of source.  0, 6, 7, 8, 20 or 21. */
int asn1DupWorld(Asn1World *source, Asn1World *destination);
/* asn1SetEncodingRules: 0; 6 null world; 22 unknown number (nothing stored);
 * 23 rules not generated or not linked (stored all the same). */
int asn1SetEncodingRules(Asn1World *world, int rules);
int asn1GetEncodingRules(Asn1World *world);
/* Flag setters: 0x20 is removed from encoding flags (result 13); 0x40000000
 * adds 0x400000; 0x20000000 removes 0x400; 0x200 is on unless 0x20000.
 * 6 for a null world. */
int asn1SetEncodingFlags(Asn1World *world, uint32_t flags);
int asn1SetDecodingFlags(Asn1World *world, uint32_t flags);
int asn1SetFlags(Asn1World *world, uint32_t flags);
/* Getters: all bits set for a null world. */
uint32_t asn1GetEncodingFlags(Asn1World *world);
uint32_t asn1GetDecodingFlags(Asn1World *world);
int asn1SetCompatibilityFlags(Asn1World *world, uint64_t flags);
uint64_t asn1GetCompatibilityFlags(Asn1World *world);
uint64_t asn1GetDebugFlags(Asn1World *world);
/* Replaces the world-level allocate, release and reallocate functions. */
void asn1SetUserMallocFreeRealloc(Asn1World *world, Asn1WorldAlloc allocate,
                                  Asn1WorldFree release, Asn1WorldRealloc reallocate);
/* asn1LinkBer: fills the process-wide BER/DER/CER driver slots. */
void asn1LinkBer(Asn1World *world);
void asn1InitXAPIentries(Asn1World *world, const XApiEntries *table);
int asn1InitXObjectSetTable(Asn1World *world, void *pointer, int32_t selector,
                            const Asn1ObjectSetEntry *table, int32_t count, uint64_t word);
void asn1PrivateSetMoreFlags(Asn1World *world, int32_t bit_count, const uint8_t *bitmap);
void asn1PrivateGetMoreFlags(Asn1World *world, int32_t *bit_count, const uint8_t **bitmap);
void _asn1_run_on_X86_64_MACOSX_64_BIT(void);

/* asn1Encode: encodes value as PDU pdu under the world's rules into
 * *encoded.  encoded->value null: the runtime allocates the encoding
 * (released with asn1FreeBuf); otherwise the caller's area of
 * encoded->length octets.  0 or a message code (text via asn1GetErrMsg). */
int asn1Encode(Asn1World *world, int pdu, void *value, EncodedBuffer *encoded);
/* asn1Decode: decodes *encoded as PDU *pdu into *value (null: a new value
 * released with asn1FreePDU; otherwise the caller's area, whose size the
 * caller stores in world->decodingOutputLength before the call).  *encoded
 * is left as it was.  0 or a message code. */
int asn1Decode(Asn1World *world, int *pdu, EncodedBuffer *encoded, void **value);

/* Dispatchers (entries of the control table).  Encode and decode raise
 * message 3 for a number outside the schema's PDU numbers (1..ASN1_PDU_COUNT);
 * free answers 3. */
void _emInformationFramework(Asn1World *world, int pdu, void *value);
void _dmInformationFramework(Asn1World *world, int *pdu, void **value);
int _fmInformationFramework(Asn1World *world, int pdu, void *value);

/* Driver slots (process-wide); null until linked.  asn1LinkDrivers puts
 * the drivers of the codec family of `rules` into its slots (asn1LinkBer
 * does so for BER/DER/CER). */
Asn1EncodeDriver asn1EncoderSlot(int rules);
Asn1DecodeDriver asn1DecoderSlot(int rules);
void asn1LinkDrivers(int rules, Asn1EncodeDriver encoder, Asn1DecodeDriver decoder);

/* Raised by a PDU slot whose type has not been transcribed yet: composes
 * message 2 ("Data type has not been implemented yet") for PDU pdu and
 * returns to the public entry with code 25. */
__attribute__((noreturn)) void asn1PduNotTranscribed(Asn1World *world, int pdu);

#ifdef __cplusplus
}
#endif

#endif
