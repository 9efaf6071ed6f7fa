// The subject alternative names of the name constraint check, looked for in
// the caller's text all at once.
#include "cert/names_in_text.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bvapi/dn.h"
#include "common/occurrence.h"
#include "dn/internal.h"

namespace pki::cert {

bool alt_names_in_text(const SubjectAltName& names, std::string_view text) {
  std::vector<std::string_view> wanted;
  // The rendered directory names; a deque keeps the views into them valid.
  std::deque<std::string> rendered;
  for (auto* n = names; n != nullptr; n = n->next) {
    std::string_view name;
    switch (n->value.choice) {
      case GeneralName_rfc822Name_chosen:
      case GeneralName_dNSName_chosen: {
        // The decoder refuses a 0x00 inside these strings, so the C string
        // is the whole name.
        const char* s = n->value.choice == GeneralName_rfc822Name_chosen ? n->value.u.rfc822Name : n->value.u.dNSName;
        if (s != nullptr) name = std::string_view(s, std::strlen(s));
        break;
      }
      case GeneralName_directoryName_chosen:
        if (!dn::name_text(&n->value.u.directoryName, BVAPI_TEXT_UTF8, rendered.emplace_back())) return false;
        name = rendered.back();
        break;
      default:
        continue;
    }
    if (!name.empty()) wanted.push_back(name);
  }
  std::vector<bool> found = common::occurs_in(wanted, text);
  return std::find(found.begin(), found.end(), false) == found.end();
}

}  // namespace pki::cert
