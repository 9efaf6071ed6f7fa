/* Messages of the ASN.1 runtime and how errors are raised.
 *
 * Every failure of the runtime and of the generated codecs is one record of
 * the message table asn1ErrMsgs, named by its index.  Inside an operation an
 * error is raised: the message is composed into the world's message buffer
 * (its argument, then "; check" and the context of the pushed frames) and
 * control returns to the public entry that started the operation, which
 * releases what the operation allocated and returns the record's code.
 *
 * In this implementation a raise composes the message and then throws the
 * private exception asn1::RaisedError; every public entry catches it (see
 * asn1::run_entry) so nothing crosses the C boundary.  Context frames are
 * pushed and popped by asn1::FrameGuard.
 */
#ifndef MORV_ASN1_ERRORS_H
#define MORV_ASN1_ERRORS_H

#include <stdint.h>

#include "asn1/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* MessageRecord: text (a four-digit number, a letter S/E/I, ": " and the
 * message; texts with an argument end where it follows), return code,
 * argument flags (low four bits: 0/1 none, 2 tag, 3 signed, 4 unsigned,
 * 5 real, 6 text, 7 character, 8 text; 0x40: no "; check" context). */
typedef struct MessageRecord {
  const char *text;
  uint32_t code;
  uint8_t flags;
  uint8_t reserved[3];
} MessageRecord;

#define ASN1_MESSAGE_COUNT 308
extern const MessageRecord asn1ErrMsgs[ASN1_MESSAGE_COUNT];

#define ASN1_ARG_NONE 0
#define ASN1_ARG_TAG 2
#define ASN1_ARG_SIGNED 3
#define ASN1_ARG_UNSIGNED 4
#define ASN1_ARG_REAL 5
#define ASN1_ARG_TEXT 6
#define ASN1_ARG_CHARACTER 7
#define ASN1_ARG_TEXT2 8
#define ASN1_ARG_NO_CONTEXT 0x40

/* Message indices that this system raises (index into asn1ErrMsgs). */
enum Asn1Message {
  ASN1_MSG_NONE = 0,                 /* 0000I: No message */
  ASN1_MSG_BUFFER_TOO_SMALL = 1,     /* 0001S, code 1, signed: the area's size */
  ASN1_MSG_NOT_IMPLEMENTED = 2,      /* 0002S, code 25: type not built */
  ASN1_MSG_PDU_RANGE = 3,            /* 0003S, code 3, signed, no context */
  ASN1_MSG_NULL_ARGUMENT = 4,        /* 0006S, code 6 */
  ASN1_MSG_VERSION = 5,              /* 0007S, code 7, signed */
  ASN1_MSG_OUT_OF_MEMORY = 6,        /* 0008S, code 8, unsigned: bytes requested */
  ASN1_MSG_CHOICE_SELECTOR = 7,      /* 0009S, code 9, signed */
  ASN1_MSG_TIME_NOT_UTC = 8,         /* 0013S, code 12 */
  ASN1_MSG_SIGNAL = 9,               /* 0014S, code 14, signed */
  ASN1_MSG_FIRST_OCTET_NOT_0 = 12,   /* 0036E, code 5 */
  ASN1_MSG_SIZE_VIOLATED = 27,       /* 0063S, code 17, signed */
  ASN1_MSG_LIST_SIZE_VIOLATED = 28,  /* 0077S, code 17, signed */
  ASN1_MSG_OPEN_TYPE_HOOK = 33,      /* 0079S, code 40 */
  ASN1_MSG_NULL_CONTROL_TABLE = 37,  /* 0073S, code 20, no context */
  ASN1_MSG_NULL_FUNCTION = 38,       /* 0074S, code 21, no context */
  ASN1_MSG_NEGATIVE_UNSIGNED = 40,   /* 0076S, code 2 */
  ASN1_MSG_END_OF_INPUT = 45,        /* 0081S, code 4 */
  ASN1_MSG_UNKNOWN_RULES = 51,       /* 0100S, code 22, no context */
  ASN1_MSG_RULES_NOT_LINKED = 53,    /* 0103S, code 23, text, no context */
  ASN1_MSG_DER_UNSUPPORTED_TYPE = 64, /* 0116S, code 30 */
  ASN1_MSG_RULES_NOT_GENERATED = 65, /* 0118S, code 23, text, no context */
  ASN1_MSG_NULL_INPUT = 71,          /* 0011S, code 11 */
  ASN1_MSG_TIME_RANGE = 72,          /* 0012S, code 12 */
  ASN1_MSG_TIME_MONTH = 73,          /* 0012S ... Month = */
  ASN1_MSG_TIME_DAY = 74,
  ASN1_MSG_TIME_HOUR = 75,
  ASN1_MSG_TIME_MINUTE = 76,
  ASN1_MSG_TIME_SECOND = 77,
  ASN1_MSG_TIME_MILLISECOND = 78,
  ASN1_MSG_SIZE_EXCEEDED = 79,       /* 0016S, code 16, signed */
  ASN1_MSG_EMPTY_ANY = 81,           /* 0089E, code 5 */
  ASN1_MSG_EMPTY_OPEN_TYPE = 82,     /* 0090E, code 5 */
  ASN1_MSG_TAG_NEEDLESSLY_LONG = 91, /* 0018E, code 5 */
  ASN1_MSG_TAG_TOO_LONG = 92,        /* 0019E, code 10, signed */
  ASN1_MSG_INTEGER_NEEDLESSLY_LONG = 95, /* 0022E, code 5 */
  ASN1_MSG_LENGTH_TOO_LONG = 98,     /* 0026S, code 10, unsigned */
  ASN1_MSG_BAD_EOC = 100,            /* 0028E, code 5 */
  ASN1_MSG_INCONSISTENT_LENGTHS = 102, /* 0031S, code 5 */
  ASN1_MSG_TAG_MISMATCH = 103,       /* 0033E, code 5, tag: (expected << 16) | found */
  ASN1_MSG_FIRST_OCTET_RANGE = 105,  /* 0035E, code 5 */
  ASN1_MSG_MISENCODED = 106,         /* 0037E, code 5 */
  ASN1_MSG_TAG_NOT_RECOGNIZED = 115, /* 0047E, code 5, tag */
  ASN1_MSG_FIELD_REPEATED = 116,     /* 0048E, code 5 */
  ASN1_MSG_FIELD_OMITTED = 117,      /* 0049E, code 5 */
  ASN1_MSG_EXPECTED_EOC = 118,       /* 0050S, code 5 */
  ASN1_MSG_PRIMITIVE_INDEFINITE = 119, /* 0051S, code 5 */
  ASN1_MSG_TOO_MANY_SUBIDS = 129,    /* 0015E, code 10, signed */
  ASN1_MSG_CHARACTER_WIDTH = 140,    /* 0136E, code 5, signed */
  ASN1_MSG_TEMP_BUFFER_TOO_SMALL = 145, /* 0132S, code 8, signed */
  ASN1_MSG_INTEGER_TOO_LONG = 147,   /* 0144E, code 10, signed */
  ASN1_MSG_STRING_NESTING = 180,     /* 0184E, code 108 */
  ASN1_MSG_NESTING = 181,            /* 0185E, code 109 */
  ASN1_MSG_HINDMOST = 307            /* X999I: end marker */
};

/* Return code of a second failure while an entry is recovering. */
#define ASN1_CODE_RECOVERY_FAILED 18

/* Argument record handed to the composer. */
enum {
  ASN1_FORM_PLAIN = 0,
  ASN1_FORM_LONG = 1,
  ASN1_FORM_LONG_LONG = 2,
  ASN1_FORM_DOUBLE = 3,
  ASN1_FORM_TEXT = 4
};
typedef struct Asn1ErrorArgument {
  int32_t form;
  union {
    long plain;
    long long_value;
    long long long_long;
    double real;
    const char *text;
  } value;
} Asn1ErrorArgument;

/* ---- Raising (inside an operation; these do not return) ------------------ */

/* Message index with a long argument. */
__attribute__((noreturn)) void _asn1_enc_error(Asn1World *world, int index, long value);
/* ... with a 64-bit "long long" argument. */
__attribute__((noreturn)) void _asn1_enc_llerror(Asn1World *world, int index, long long value);
/* ... with a plain machine value. */
__attribute__((noreturn)) void _asn1_rt_error(Asn1World *world, int index, long value);
/* ... with a double. */
__attribute__((noreturn)) void _asn1_rt_real_error(Asn1World *world, int index, double value);
/* ... with a text made of length bytes (hexadecimal for indices 22 and 23). */
__attribute__((noreturn)) void _asn1_unbnd_error(Asn1World *world, int index,
                                                 const unsigned char *bytes, long length);
/* Composes message index with a long argument and returns its code (no
 * jump): the drivers' API errors. */
int _asn1_rt_api_error(Asn1World *world, int index, long value);
/* Common raise path: composes, then (jump != 0) returns to the entry. */
void _asn1_hdl_error(Asn1World *world, int index, const Asn1ErrorArgument *argument, int jump);
/* Composes the message text (nothing but the last code when the world's
 * message buffer pointer is null). */
void _asn1_compose_error(Asn1World *world, int index, const Asn1ErrorArgument *argument);

/* ---- Entry errors and the accessor --------------------------------------- */

/* asn1_apiError: writes letter, the record's text, the argument (kind 6:
 * "'%s'" of a text; 5: "%f" of *(double*); 3: "%ld" of *(int64_t*)) and
 * ".\n" into buffer (the world's message text; 512 octets) and returns the
 * record's code; the world's last code is unchanged. */
int asn1_apiError(Asn1World *world, char *buffer, int index, char letter, const void *argument);
/* asn1GetErrMsg: the text of the last message (the heap text when there is
 * one and the world's text is not empty); null for a null world. */
const char *asn1GetErrMsg(Asn1World *world);

#ifdef __cplusplus
}

#include <new>

namespace asn1 {

/* The private exception a raise throws once the message is composed. */
class RaisedError {
 public:
  explicit RaisedError(int code) : m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

/* Pushes a context frame for the lifetime of the guard. */
class FrameGuard {
 public:
  FrameGuard(Asn1World *world, const ContextRecord *record, int64_t element = 0)
      : m_world(world) {
    m_frame.previous = world->frameList;
    m_frame.record = record;
    m_frame.element = element;
    world->frameList = &m_frame;
  }
  ~FrameGuard() { m_world->frameList = m_frame.previous; }
  FrameGuard(const FrameGuard &) = delete;
  FrameGuard &operator=(const FrameGuard &) = delete;
  ContextFrame &frame() { return m_frame; }

 private:
  Asn1World *m_world;
  ContextFrame m_frame;
};

/* Code of a std::bad_alloc that escaped a routine: composes message 6 and
 * returns 8. */
int out_of_memory_code(Asn1World *world) noexcept;

/* run_entry: the recovery of a public entry.  Runs body() (returning the
 * entry's int result).  When an error is raised (or memory runs out) the
 * code is kept and recover(code) runs to release what the operation took; a
 * second failure during recover() makes the result 18.  Never throws. */
template <class Body, class Recover>
int run_entry(Asn1World *world, Body &&body, Recover &&recover) noexcept {
  int code;
  try {
    return body();
  } catch (const RaisedError &e) {
    code = e.code();
  } catch (const std::bad_alloc &) {
    code = out_of_memory_code(world);
  } catch (...) {
    code = ASN1_CODE_RECOVERY_FAILED;
  }
  try {
    recover(code);
  } catch (...) {
    return ASN1_CODE_RECOVERY_FAILED;
  }
  return code;
}

}  // namespace asn1

#endif /* __cplusplus */

#endif
