// TypeCert: the kinds of object a certificate folder yields, and the maps
// between certificate, private-key and random kinds.
#ifndef MORV_SERVICE_TYPECERT_H
#define MORV_SERVICE_TYPECERT_H

#include <string>

namespace morv::security::cert {

// Values 1 to 41 are kinds; 0 is no kind.  Only the named ones are made by
// anything; the others form further groups that the maps relate.
enum TypeCert : int {
  TYPE_NONE = 0,
  TYPE_SIGN_CERT = 1,        // "signCert.der"
  TYPE_SIGN_KEY = 2,         // "signPri.key"
  TYPE_KM_CERT = 4,          // "kmCert.der"
  TYPE_KM_KEY = 5,           // "kmPri.key"
  TYPE_SIGN_KEY_RANDOM = 7,  // identity-verification random of the signing key
  TYPE_MAX = 41,
};

// certTypeOfText: "EncryptCert" gives TYPE_KM_CERT, any other text (the
// empty one included) TYPE_SIGN_CERT.
TypeCert certTypeOfText(const std::string& text);
// keyTypeOfCert: the private-key kind of a certificate kind (1 -> 2, 4 -> 5,
// 8 -> 9, ... 39 -> 40); TYPE_NONE for a kind without a row.
TypeCert keyTypeOfCert(int certType);
// randomTypeOfKey: the random kind of a private-key kind (2 and 5 -> 7,
// 9 and 11 -> 12, ... 38 and 40 -> 41); TYPE_NONE for a kind without a row.
TypeCert randomTypeOfKey(int keyType);

}  // namespace morv::security::cert

#endif
