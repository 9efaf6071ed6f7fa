// Name and time helpers shared by the toolkit's units (certificates, CRLs,
// CMS): the C++ side of the DN text functions, without fixed text areas.
#ifndef MORV_SRC_DN_INTERNAL_H
#define MORV_SRC_DN_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bvapi/dn.h"

namespace pki::dn {

inline constexpr std::size_t kMaxDnText = BVAPI_DN_TEXT_MAX;
// Value bytes that ASN_convertDN shows of one attribute.
inline constexpr std::size_t kMaxValueBytes = 200;

// value_text renders one attribute value (a complete DER element) as
// ASN_convertDN does, without the 200-byte cut when `cut` is false. False when
// the value cannot be shown in the mode (out is then empty).
bool value_text(std::span<const unsigned char> element, int mode, bool cut, std::string& out);

// name_text renders a Name as ASN_ExtractRdn does. False for a Name that is
// not an RDNSequence, a value that cannot be shown, or a text beyond
// kMaxDnText.
bool name_text(const Name* name, int mode, std::string& out);

// names_equal compares two Names as ASN_dnCMP does.
bool names_equal(const Name* a, const Name* b);

// Comparison keys of names: two Names have equal keys exactly when
// names_equal holds. append_name_key appends the key of a Name, one record
// per RDN, so the key of a Name followed by the key of one more RDN is the
// key of the longer Name. append_rdn_key appends the record of one RDN. Both
// answer false for a Name or RDN that equals no Name (such as one holding an
// attribute value that is not one DER element); `out` is then unspecified.
bool append_name_key(const Name* name, std::string& out);
bool append_rdn_key(RelativeDistinguishedName rdn, std::string& out);

// The label of an attribute type ("cn=", ..., "??=").
std::string_view label_of(const EncodedOid& type);

// to_valid_utf8 replaces every byte that does not start or continue a
// well-formed UTF-8 sequence (RFC 3629: no overlong forms, surrogates or
// code points beyond U+10FFFF) by U+FFFD, so a text shown in UTF-8 mode is
// UTF-8 whatever the certificate held.
std::string to_valid_utf8(std::string_view in);

// Times.
// seconds_of: seconds since 1970 (UTC) of a record; two-digit years through
// the RFC 5280 window, four-digit years as they are.
std::time_t seconds_of(const TimeValue& value);
// seconds_at: the same with the record's calendar year given.
std::time_t seconds_at(int64_t year, const TimeValue& value);
// full_year: the calendar year of a record.
int full_year(const TimeValue& value);
// in_range: whether the month (1-12), the day (within that month of `year`,
// leap years included), hour (0-23), minute (0-59), second (0-59) and
// millisecond (0-999) of a record are in range. The decoder leaves them
// unchecked (flag 0x800), and a field out of range would otherwise be
// carried into the next ones and read as another date.
bool in_range(int64_t year, const TimeValue& value);
// checked_seconds: seconds since 1970 (UTC) of a certificate's or a list's
// Time, the years as ASN_utc2time and ASN_general2time take them; none when
// a field is out of range. Every check that compares such a time with a
// given one goes through here and fails for none.
std::optional<int64_t> checked_seconds(const Time& time);

// append_cut appends to `out` the longest start of `text` of at most `room`
// bytes that ends at a character boundary (UTF-8 for mode 0, EUC-KR pairs
// for mode 1).
void append_cut(std::string& out, std::string_view text, std::size_t room, int mode);

}  // namespace pki::dn

#endif
