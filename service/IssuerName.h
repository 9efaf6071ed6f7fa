// The names of the certification authorities.  The first five are searched
// for in issuer DNs, in this order; ISSUER_ZORTEK is read by nothing.
#ifndef MORV_SERVICE_ISSUERNAME_H
#define MORV_SERVICE_ISSUERNAME_H

namespace morv::security::cert {

inline constexpr const char* ISSUER_MORV = "MORV";
inline constexpr const char* ISSUER_QUENBAR = "Quenbar";
inline constexpr const char* ISSUER_DALVENA = "Dalvena";
inline constexpr const char* ISSUER_PIROLEX = "Pirolex";
inline constexpr const char* ISSUER_ULMIRA = "ulmira";
inline constexpr const char* ISSUER_ZORTEK = "ZORTEK";

}  // namespace morv::security::cert

#endif
