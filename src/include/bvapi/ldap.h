/* bvapi/ldap.h: directory look-ups of the toolkit.
 *
 * Each call opens one anonymous LDAP v3 session, runs one search and hands
 * back the binary value of a well-known attribute (or, for trust lists, every
 * value in a list). Nothing is kept between calls.
 *
 * Directory address: an LDAP URL ("ldap://host:port/dn?attributes?scope?filter",
 * whose attribute list, when present, replaces the kind's attributes; the
 * unit speaks LDAP without TLS, so any other scheme, ldaps:// and ldapi://
 * among them, is refused with -2 before any connection), or a
 * host name with a separate base DN (port 389, scope base). A host must be a
 * DNS name or an IP literal and a port lie in 1-65535; the ByHost functions
 * take the DN as the search base as it is, never as part of a URL. Base DNs
 * are EUC-KR text and are converted to UTF-8 before the search (except in
 * BVAPI_LDAP_GetCore, which searches its base DN unchanged).
 *
 * Limits of every session: 10 s to connect, 30 s for the bind and 30 s for
 * the whole search (also its time limit on the server), sending the request
 * included, also against a server that stops reading, or stops or trickles
 * in the middle of a reply (31505 when one runs out); at most 100 entries
 * (BVAPI_LDAP_GetCTLList 1000), asked of the server and enforced on what it
 * sends (the search is abandoned there); at most 100 messages for no
 * operation, such as unsolicited notifications, in one look-up (one more
 * fails it with 31104), and apart from them at most 100,000 continuation
 * references and intermediate responses of the search (one more fails it
 * likewise); at most 64 MiB in one message (a larger one, even
 * only announced, is the library's failure 31501). A search that hits the
 * size limit after returning entries counts as done.
 *
 * Referrals are never followed. A bind or search answered with a referral,
 * or a search that finds only continuation references, answers -1 (no
 * usable value); references beside entries are passed over (the first entry
 * is used). BVAPI_LDAP_GetCTLList answers -1 for a referral and keeps the
 * entries it got when references come with them.
 *
 * Values: a value of length 0, or the four octets "NULL", counts as empty;
 * of the chosen attribute's values the last one that is not empty is used.
 *
 * Result codes (signed 32-bit):
 *   0        success
 *   31001    missing output or address
 *   31002    the base DN does not convert from EUC-KR to UTF-8
 *   -1       no usable value (every value empty), or a referral elsewhere
 *   -2       the URL does not parse, or a host or port is not acceptable
 *   -3       a host name without a base DN
 *   -4       a kind outside the table
 *   -5       no session could be made
 *   -6       the search found no entry
 *   -7       the entry has none of the attributes
 *   31100+r  the server answered the LDAP result code r (1-399), for instance
 *            31132 noSuchObject, 31134 invalidDNSyntax
 *   31500-r  the directory library failed with its code r (< 0), for instance
 *            31501 server down (nothing listens), 31505 timeout
 *   31999    any other failure of the directory library, and a server
 *            result code outside 1-399
 *
 * Outputs are set with BVAPI_BIN_Set (released with BVAPI_BIN_Reset) and
 * touched only on success. The argument named `unused` is not read. */
#ifndef BVAPI_LDAP_H
#define BVAPI_LDAP_H

#include <stdint.h>

#include "bvapi/bin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Object kinds and their attributes (plain name, then the ";binary" form). */
#define BVAPI_LDAP_CA_CERT 1    /* caCertificate */
#define BVAPI_LDAP_USER_CERT 2  /* userCertificate */
#define BVAPI_LDAP_SIGN_CERT 3  /* signCertificate */
#define BVAPI_LDAP_ARL 17       /* authorityRevocationList */
#define BVAPI_LDAP_CRL 18       /* certificateRevocationList */
#define BVAPI_LDAP_CTL 33       /* certificateTrustList */

#define BVAPI_LDAP_NO_ARGUMENT 31001
#define BVAPI_LDAP_BAD_DN_TEXT 31002
#define BVAPI_LDAP_NO_VALUE (-1)
#define BVAPI_LDAP_BAD_ADDRESS (-2)
#define BVAPI_LDAP_NO_BASE_DN (-3)
#define BVAPI_LDAP_BAD_KIND (-4)
#define BVAPI_LDAP_NO_SESSION (-5)
#define BVAPI_LDAP_NO_ENTRY (-6)
#define BVAPI_LDAP_NO_ATTRIBUTE (-7)
#define BVAPI_LDAP_RESULT_BASE 31100  /* + the server's result code */
#define BVAPI_LDAP_LIBRARY_BASE 31500 /* - the library's error code */
#define BVAPI_LDAP_OTHER 31999

/* BVAPI_LDAP_GetCoreURL fetches the value of kind `kind` (or of the URL's
 * attributes) from the entry the address names: `address` is an LDAP URL, or a
 * host name whose entry is `base_dn`. On success out is set to a copy of the
 * value (0); any failure answers a code above and leaves out untouched. */
int BVAPI_LDAP_GetCoreURL(_UString* out, const char* address, const char* base_dn, int kind,
                          void* unused);

/* BVAPI_LDAP_GetCACert ... BVAPI_LDAP_GetCTL: BVAPI_LDAP_GetCoreURL with the
 * URL `url`, no base DN and kind 1, 2, 3, 17, 18 or 33. */
int BVAPI_LDAP_GetCACert(_UString* out, const char* url, void* unused);
int BVAPI_LDAP_GetUserCert(_UString* out, const char* url, void* unused);
int BVAPI_LDAP_GetSignCert(_UString* out, const char* url, void* unused);
int BVAPI_LDAP_GetARL(_UString* out, const char* url, void* unused);
int BVAPI_LDAP_GetCRL(_UString* out, const char* url, void* unused);
int BVAPI_LDAP_GetCTL(_UString* out, const char* url, void* unused);

/* BVAPI_LDAP_GetCoreByHost reads the entry `dn` (scope base) on host:port;
 * the DN is the search base and nothing else. Results as
 * BVAPI_LDAP_GetCoreURL; a host that is not a DNS name or IP literal, or a
 * port outside 1-65535, answers -2. */
int BVAPI_LDAP_GetCoreByHost(_UString* out, const char* host, int port, const char* dn, int kind,
                             void* unused);

/* BVAPI_LDAP_GetCACertByHost ... BVAPI_LDAP_GetCTLByHost:
 * BVAPI_LDAP_GetCoreByHost with kind 1, 2, 3, 17, 18 or 33. */
int BVAPI_LDAP_GetCACertByHost(_UString* out, const char* host, int port, const char* dn, void* unused);
int BVAPI_LDAP_GetUserCertByHost(_UString* out, const char* host, int port, const char* dn, void* unused);
int BVAPI_LDAP_GetSignCertByHost(_UString* out, const char* host, int port, const char* dn, void* unused);
int BVAPI_LDAP_GetARLByHost(_UString* out, const char* host, int port, const char* dn, void* unused);
int BVAPI_LDAP_GetCRLByHost(_UString* out, const char* host, int port, const char* dn, void* unused);
int BVAPI_LDAP_GetCTLByHost(_UString* out, const char* host, int port, const char* dn, void* unused);

/* BVAPI_LDAP_GetCoreUserCert reads the user certificates (kind 2, or the
 * URL's attributes) of the entry and sorts them by key usage: each one with
 * digitalSignature is copied to sign, else one with keyEncipherment to km (a
 * later one replaces an earlier one); certificates without key usage are
 * skipped and a value that is no certificate ends the walk. 0 also when
 * nothing was copied; the codes of BVAPI_LDAP_GetCoreURL before the walk. */
int BVAPI_LDAP_GetCoreUserCert(_UString* sign, _UString* km, const char* address, const char* base_dn,
                               void* unused);
/* BVAPI_LDAP_GetCoreUserCertByHost: the same for the entry `dn` on host:port
 * (-2 for a host or port that is not acceptable). */
int BVAPI_LDAP_GetCoreUserCertByHost(_UString* sign, _UString* km, const char* host, int port, const char* dn,
                                     void* unused);

/* BVAPI_LDAP_GetCore reads host:port, entry `base_dn` (unchanged, scope
 * base), for kind 1, 2, 3, 17, 18 or 33, and sets out to the last non-empty
 * value of the first attribute of the kind that has values. It answers 0 in
 * every case, success or failure: the caller learns the outcome from out. */
int BVAPI_LDAP_GetCore(_UString* out, const char* host, int port, const char* base_dn, int kind);

/* BVAPI_LDAP_GetCTLList searches host:port below "o=KISA,c=KR" (subtree) for
 * "(objectclass=pkiCTL)" entries and collects every value of their
 * "certificateTrustList;binary" attribute, in entry order, into a new list.
 * *head is set to that list (null when nothing was found) in every case; the
 * caller releases it with BVAPI_BIN_LIST_Reset. 0 when the search succeeded
 * (also with no entries), -1 for a null head, a bad host or port, or a failed
 * session, bind or search. */
int BVAPI_LDAP_GetCTLList(const char* host, int port, UStringListNode** head);

#ifdef __cplusplus
}
#endif

#endif
