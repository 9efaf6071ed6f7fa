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
// that the toolkit does not process, or a critical one it processes whose
// value does not read whole as its type: such a list gives no verdict.
bool has_unprocessed_critical(const CertificateList& crl);

// What a list of the certificate's issuer may say of the certificate.
enum class Scope {
  kOutside,      // nothing: it neither revokes nor clears the certificate
  kSomeReasons,  // only that it is revoked, when it lists it
  kAllReasons,   // that it is revoked when listed, else that it is not
};

// The scope the list states for the certificate (RFC 5280 6.3.3 (b), (d)),
// for a list of the certificate's issuer. Outside: a delta list, or one whose
// issuing distribution point (at most one, that reads whole) is indirect, holds
// onlySomeReasons, leaves out the kind the certificate is of (user, CA,
// attribute certificates), or has a name that matches none of the
// certificate's distribution points; and any list when an extension of the
// certificate that the decision reads (distribution points; basicConstraints
// beside an issuing distribution point) appears twice or does not read whole
// (a point of neither name nor cRLIssuer, reasons other than a primitive DER
// BIT STRING). Otherwise the list matches the points its name matches, or,
// without a name, each point that applies to its issuer (no cRLIssuer, or
// one naming the list's issuer): all reasons when one of them has no reasons
// field or one naming all eight, some when each is limited; a list without a
// name that matches no point covers all reasons when none of the points is
// limited, and nothing otherwise.
// Work grows as n log n in the sizes of the two inputs.
Scope in_scope(const CertificateList& crl, const Certificate& cert);

// Copies text into a field of `size` bytes, cut at a character boundary of
// the mode's code set (1: EUC-KR, else UTF-8) and terminated.
void put_field(char* field, size_t size, const std::string& text, int mode);

}  // namespace pki::crl

#endif
