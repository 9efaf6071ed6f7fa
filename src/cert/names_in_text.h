// cert/names_in_text.h: the subject alternative names that the name
// constraint check looks for in a caller's text.
#ifndef MORV_SRC_CERT_NAMES_IN_TEXT_H
#define MORV_SRC_CERT_NAMES_IN_TEXT_H

#include <string_view>

#include "bvapi/cert.h"

namespace pki::cert {

// alt_names_in_text answers whether every name of `names` that the check
// reads occurs in `text`: each e-mail (rfc822Name) and DNS name, whole
// however long it is, and the DN text in UTF-8 of each directory name
// (ASN_ExtractRdn's rendering), compared octet for octet. Empty names and
// the other name forms are skipped. False when a directory name cannot be
// rendered. The names are looked for together (common::occurs_in), so the
// time grows linearly with the text plus the names, not with their product.
bool alt_names_in_text(const SubjectAltName& names, std::string_view text);

}  // namespace pki::cert

#endif
