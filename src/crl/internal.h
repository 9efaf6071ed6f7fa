// Revocation lists: what the unit shares with the crypto-service wrappers.
#ifndef MORV_SRC_CRL_INTERNAL_H
#define MORV_SRC_CRL_INTERNAL_H

#include <cstddef>
#include <string>
#include <vector>

#include "bvapi/crl.h"

namespace pki::crl {

// The to-be-signed octets of a decoded list: as received when the value came
// from ASN_Crl_GetAsnCrl and still encodes as it did, else its DER encoding.
// False when neither can be had.
bool signed_octets(const CertificateList& crl, std::vector<unsigned char>& out);

// True when the list (or one of its entries) carries a critical extension
// that the toolkit does not process: such a list gives no verdict.
bool has_unprocessed_critical(const CertificateList& crl);

// True when the scope the list states takes in the certificate (RFC 5280
// 6.3.3 (b)), for a list of the certificate's issuer: it is a complete list
// (no delta indicator) and, when it carries an issuing distribution point
// (exactly one, that decodes), that point is not indirect, holds no
// onlySomeReasons, leaves out no kind the certificate is of (user, CA,
// attribute certificates), and its name, when given, matches one of the
// certificate's distribution points. Work grows as n log n in the sizes of
// the two inputs.
bool in_scope(const CertificateList& crl, const Certificate& cert);

// Copies text into a field of `size` bytes, cut at a character boundary of
// the mode's code set (1: EUC-KR, else UTF-8) and terminated.
void put_field(char* field, size_t size, const std::string& text, int mode);

}  // namespace pki::crl

#endif
