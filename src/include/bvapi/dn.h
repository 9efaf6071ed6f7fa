/* bvapi/dn.h: distinguished names as text, and certificate times.
 *
 * Names (the ASN.1 type Name, an RDNSequence) become DN texts such as
 * "cn=Hong,ou=People,o=Example,c=KR" (most specific RDN first, the order
 * reversed from the encoding) and are built from such texts; two Names are
 * compared as RFC 5280 section 7.1 asks. Times are the runtime's TimeValue
 * records of UTCTime and GeneralizedTime values.
 *
 * Conventions of this header:
 * - Every function runs on the toolkit's one ASN.1 world; the caller holds it
 *   open (ASN_Init / ASN_Asn1Init) around the calls that encode or decode.
 * - Texts handed out through a char** are new blocks released with BV_free,
 *   except those of ASN_utc2str and ASN_gmtime2str, which live in areas of the
 *   process that the next call of the same function overwrites.
 * - Process-wide state (the registry of ASN_dnSetting, the time text areas)
 *   is unguarded: the toolkit is entered by one thread at a time.
 * - No exception leaves any of these functions. */
#ifndef BVAPI_DN_H
#define BVAPI_DN_H

#include <stdint.h>
#include <time.h>

#include "asn1/ber.h"
#include "asn1/types/certificates.h"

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

/* Display modes of the text functions: 1 asks for texts in EUC-KR (the
 * national code page), any other value for UTF-8. */
#define BVAPI_TEXT_EUCKR 1
#define BVAPI_TEXT_UTF8 0

/* Longest DN text that ASN_dnSetting reads and that ASN_ExtractRdn writes. */
#define BVAPI_DN_TEXT_MAX 8192
/* Room ASN_convertDN needs in its output area: 200 value bytes, each of which
 * may take an escape, and the terminator. */
#define BVAPI_DN_VALUE_AREA 401

/* ---- DN text to Name ----------------------------------------------------- */

/* ASN_dnSetting builds `name` from a DN text "cn=...,ou=...,o=...,c=..."
 * (the text lists the most specific RDN first; the Name gets them in the
 * reverse order, one attribute per RDN). Types are recognised by their first
 * lower-case letters: "cn" commonName, "ou" organizationalUnitName, other "o"
 * organizationName (these three as UTF8String; a value that is not UTF-8 is
 * taken as EUC-KR and converted), other "c" countryName (the PrintableString
 * of the value's first two characters); other pieces add nothing and are
 * reported on standard error as "pLine : <piece>".
 * Returns 0 (e_errno = 0); -1 for a null argument, a text longer than
 * BVAPI_DN_TEXT_MAX, or a text without a recognised RDN; -4, -5, -6 when an
 * RDN node, an attribute record or a value block cannot be allocated; 28004
 * when a value does not encode (e_errno = 28004).
 * The Name's blocks belong to the registry of this unit, not to the runtime:
 * release them with ASN_dnSettingFree (never asn1FreePDU). Every failure
 * frees the whole registry, including Names of earlier successful calls. */
int ASN_dnSetting(Name* name, const char* text) BVAPI_NOEXCEPT;

/* ASN_dnSettingFree releases every block of every Name built by
 * ASN_dnSetting since the last release. */
void ASN_dnSettingFree(void) BVAPI_NOEXCEPT;

/* ASN_dnReverse appends the ","-separated RDNs of `text` to the text already
 * in `area`, last RDN first, each but the last followed by `separator`; the
 * commas and blanks right after each comma are skipped. `text` is cut up in
 * place. The area must hold its text plus strlen(text) plus one separator per
 * comma plus the terminator. Returns area (null for a null argument). */
char* ASN_dnReverse(char* text, char* area, const char* separator) BVAPI_NOEXCEPT;

/* ASN_dnEncode writes the DER of `name` (at most *length bytes when *length
 * is positive on entry, else unbounded) into `out` and stores its length.
 * Returns 0, -1 for a null argument or an area too small, or the runtime's
 * code. */
int ASN_dnEncode(Name* name, unsigned char* out, int32_t* length) BVAPI_NOEXCEPT;

/* ---- Name to DN text ----------------------------------------------------- */

/* ASN_ExtractRdn writes the DN text of `name` into a new text *out (released
 * with BV_free): the RDNs from the last-encoded to the first, joined by ",",
 * the attributes of one RDN (last first) by "+", each "label=value" with the
 * labels cn, serial, c, l, s, st, o, ou, dnQulifier, dc, e and "??" for any
 * other type. Returns 0; -1 for a null argument, a Name that is not an
 * RDNSequence, a value that cannot be shown in the mode, or a text beyond
 * BVAPI_DN_TEXT_MAX (*out untouched on failure). */
int ASN_ExtractRdn(const Name* name, char** out, int mode) BVAPI_NOEXCEPT;

/* ASN_convertDN writes the text of one attribute value (a complete DER
 * element of `length` bytes) into `area` (BVAPI_DN_VALUE_AREA bytes), NUL-
 * terminated: UTF8String in mode 1 converted to EUC-KR; BMPString and
 * UniversalString as UTF-8 (EUC-KR in mode 1); PrintableString without
 * leading, trailing or repeated blanks; other accepted string types as they
 * are; at most 200 value bytes (cut at a character boundary); each of
 * , + " \ < > ; preceded by a backslash and a zero byte written as "\00".
 * A value of another type, a malformed element or one that cannot be shown in
 * the mode gives an empty text. Returns 0; -1 for a null area. */
int ASN_convertDN(const unsigned char* value, int32_t length, char* area, int mode) BVAPI_NOEXCEPT;

/* ASN_dnCMP compares two Names as RFC 5280 section 7.1 does: the same number
 * of RDNs; RDN by RDN the same set of attribute types; values that are both
 * PrintableString or UTF8String compared after case folding (ASCII letters)
 * and insignificant-space handling, any others octet for octet. Returns 0
 * when equal, -1 otherwise (also for a null argument or a Name that is not an
 * RDNSequence). */
int ASN_dnCMP(const Name* a, const Name* b) BVAPI_NOEXCEPT;

/* IsUTF8 answers 1 when the count bytes are well-formed UTF-8 sequences (a
 * count below 1 included), else 0. Lead bytes up to 0xFD (six-byte forms)
 * are accepted as the original UTF-8 definition allows. */
int IsUTF8(const unsigned char* bytes, int count) BVAPI_NOEXCEPT;

/* IsPrintable answers 1 when every character of the text is a letter, a
 * digit or one of the blank and ' ( ) + , - . / : = ?, else 0 (1 for an empty
 * text, 0 for null). */
int IsPrintable(const char* text) BVAPI_NOEXCEPT;

/* ---- Times --------------------------------------------------------------- */

/* _GetUTCGap: seconds east of UTC of the local time zone now. */
long _GetUTCGap(void) BVAPI_NOEXCEPT;
/* ASN_gettimezonInfo: the same offset as a 32-bit number of seconds. */
int32_t ASN_gettimezonInfo(void) BVAPI_NOEXCEPT;

/* ASN_utc2time: seconds since 1970 (UTC) of a UTCTime record. A two-digit
 * year of 50 and above is 19YY, below 50 20YY (RFC 5280); a record that holds
 * a four-digit year (a GeneralizedTime) is taken with that year. The
 * millisecond, offset and flag fields are not read. -1 for null. */
time_t ASN_utc2time(const TimeValue* value) BVAPI_NOEXCEPT;
/* ASN_general2time: seconds since 1970 (UTC) of a GeneralizedTime record
 * (four-digit year). -1 for null. */
time_t ASN_general2time(const TimeValue* value) BVAPI_NOEXCEPT;
/* ASN_time2utc / ASN_time2general fill a record of the UTCTime form (year
 * less 1900, less 100 more from 2000 on) or the GeneralizedTime form
 * (four-digit year) from seconds since 1970, in UTC with the flag utc = 1.
 * Result: the seconds field (-1 for a null record or a time gmtime cannot
 * break down). */
int ASN_time2utc(time_t t, TimeValue* out) BVAPI_NOEXCEPT;
int ASN_time2general(time_t t, TimeValue* out) BVAPI_NOEXCEPT;

/* str2time: the local calendar time of a text "YYYY-MM-DD hh:mm[:ss]" (the
 * pieces split at "-", ":" and blanks; the seconds are not read). Sets
 * e_errno to 0 and returns the time; fewer than five pieces, a null text or a
 * time mktime refuses set e_errno to 28001 and return -1. */
time_t str2time(const char* text) BVAPI_NOEXCEPT;

/* ASN_utc2str writes local display texts "%Y-%m-%d %H:%M:%S" of a validity
 * period into two process-wide areas: the start with the seconds 00 and the
 * end with the seconds 59 of their minutes. Either record may be of either
 * form. A record whose month, day (within its month), hour, minute or
 * second is out of range names no date: its text is empty. *from and *to
 * receive the areas; e_errno = 0; 0 (-1 for a null argument). */
int ASN_utc2str(const TimeValue* start, const TimeValue* end, char** from, char** to) BVAPI_NOEXCEPT;

/* ASN_gmtime2str writes the display text of the time nine hours ahead of UTC
 * (Korean time, whatever the machine's zone) with the seconds 00 into a third
 * area (empty for a record with a field out of range, as ASN_utc2str) and
 * hands it out in *out; e_errno = 0; 0 (-1 for a null argument). */
int ASN_gmtime2str(const TimeValue* value, char** out) BVAPI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
