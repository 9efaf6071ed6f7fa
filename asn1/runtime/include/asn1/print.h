/* Text output of the ASN.1 runtime: asn1Print and the debug trace.
 *
 * All output goes through asn1Print, which the world's hooks direct: a user
 * vprint routine (extension), a user print routine (world), or the world's
 * stream with its print function (default: standard output, fprintf).  The
 * trace hooks print only when the extension's debug flags ask for it, which
 * nothing in this system does.
 */
#ifndef MORV_ASN1_PRINT_H
#define MORV_ASN1_PRINT_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "asn1/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Debug flag bits (extension). */
#define ASN1_DEBUG_DECODER_OUTPUT 0x4u
#define ASN1_DEBUG_DECODER_INPUT 0x8u
#define ASN1_DEBUG_ENCODER_OUTPUT 0x10u
#define ASN1_DEBUG_ENCODER_INPUT 0x20u
#define ASN1_DEBUG_ERRORS 0x40u
#define ASN1_DEBUG_HEX_FRAME 0x80u

/* asn1Print: prints like printf through the world's hooks (standard output
 * for a null world); returns what the routine used returns. */
int asn1Print(Asn1World *world, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
/* vfprintf to the world's stream (stdout for a null world) and flush; 0 when
 * the stream is null. */
int internPrint(Asn1World *world, const char *format, va_list arguments);
void asn1GetUserPrint(Asn1World *world, FILE **stream, Asn1UserPrint *user_print);
void asn1GetUserVprint(Asn1World *world, FILE **stream, Asn1UserVprint *user_vprint);

/* Trace hooks (called when the debug flags are set). */
void _asn1_db_e_pre(Asn1World *world, int pdu, void *value);
void _asn1_db_e_post(Asn1World *world, int code, const unsigned char *output, int64_t length);
void _asn1_db_d_pre(Asn1World *world, const unsigned char *input, int64_t length);
void _asn1_db_d_post(Asn1World *world, int code, int pdu, void **value);

#ifdef __cplusplus
}
#endif

#endif
