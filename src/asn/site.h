// asn/site.h: error sites as data. Each toolkit unit keeps one table of the
// places where it writes a fixed error line (its sites.h); a failing call
// names its site and the one writer below turns it into the line
// "[ERROR]::module(file:line)::function::value::message::0x%08X".
#ifndef MORV_SRC_ASN_SITE_H
#define MORV_SRC_ASN_SITE_H

#include <cstdint>

#include "bvapi/asn.h"

namespace pki::asn {

// The unit an error line names: its module and source-file texts.
struct Unit {
  const char* module;
  const char* file;
};

// One place that writes an error line. A null value writes "(value)", a
// null message "(errmsg)". Where a site's table entry says that the message
// or the code is the call's (the runtime's text, a callee's code), the call
// supplies it with with_message / with_code.
struct Site {
  Unit unit;
  uint32_t line;
  const char* function;
  const char* value;
  const char* message;
  uint32_t code;

  constexpr Site with_message(const char* text) const noexcept {
    Site s = *this;
    s.message = text;
    return s;
  }
  constexpr Site with_code(uint32_t number) const noexcept {
    Site s = *this;
    s.code = number;
    return s;
  }
};

// write_error appends the line of site to text, an error text of
// ASN_CONTEXT_SIZE bytes (an AsnContext, or a CMS context's errorText);
// nothing for a null text. ASN_SetErrorMsg's code (0 for a null text).
uint32_t write_error(char* text, const Site& site) noexcept;

// fail sets e_errno to the site's code, writes its line to text (null:
// none) and answers the code.
uint32_t fail(char* text, const Site& site) noexcept;

// The runtime's text for its last failure; "" when it has none.
const char* runtime_message() noexcept;

}  // namespace pki::asn

#endif
