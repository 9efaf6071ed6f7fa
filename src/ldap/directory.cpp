// Directory look-ups over OpenLDAP's client library: one anonymous v3
// session per call, one search, the binary values of one attribute.
#include <arpa/inet.h>
#include <ldap.h>
#include <sys/time.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "asn/context.h"
#include "bvapi/bin.h"
#include "bvapi/cert.h"
#include "bvapi/cset.h"
#include "common/guard.h"
#include "internal.h"

namespace pki::ldap {

namespace {

constexpr int kPduKeyUsage = 4;
constexpr int kPduCertificate = 75;

// Maps an answer of the library to the unit's codes: a server result r > 0
// to 31100 + r, a library error r < 0 to 31500 - r.
int library_code(int r) {
  if (r > 0) return BVAPI_LDAP_RESULT_BASE + r;
  if (r < 0) return BVAPI_LDAP_LIBRARY_BASE - r;
  return BVAPI_LDAP_OTHER;
}

// One session, unbound when it goes out of scope.
class Session {
 public:
  Session() = default;
  ~Session() {
    if (m_ld != nullptr) ldap_unbind_ext_s(m_ld, nullptr, nullptr);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Makes the session (-5 when the library cannot), sets the protocol
  // version, the limits and alias dereferencing, and binds anonymously.
  int open(const std::string& host, int port) {
    // The host was checked by acceptable_host, so the URI below cannot carry
    // anything but a host and a port.
    std::string uri = "ldap://";
    if (host.find(':') != std::string::npos && host.front() != '[')
      uri += "[" + host + "]";
    else
      uri += host;
    uri += ":" + std::to_string(port);
    if (ldap_initialize(&m_ld, uri.c_str()) != LDAP_SUCCESS || m_ld == nullptr) {
      m_ld = nullptr;
      return BVAPI_LDAP_NO_SESSION;
    }
    const Limits& lim = limits();
    int version = LDAP_VERSION3;  // the library starts at v2, which servers refuse
    timeval connect{lim.connect_seconds, 0};
    timeval operation{lim.operation_seconds, 0};
    int deref = LDAP_DEREF_ALWAYS;
    if (ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &connect) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_TIMEOUT, &operation) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_DEREF, &deref) != LDAP_OPT_SUCCESS)
      return BVAPI_LDAP_OTHER;
    berval empty{0, nullptr};
    int rc = ldap_sasl_bind_s(m_ld, nullptr, LDAP_SASL_SIMPLE, &empty, nullptr, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) return library_code(rc);
    return 0;
  }

  // Runs the search; 0 with the result in *out (released by the caller with
  // ldap_msgfree), or a code. Hitting the size limit after entries came back
  // counts as success.
  int search(const Query& q, int size_limit, LDAPMessage** out) {
    std::vector<char*> attrs;
    for (const auto& a : q.attributes) attrs.push_back(const_cast<char*>(a.c_str()));
    attrs.push_back(nullptr);
    timeval limit{limits().operation_seconds, 0};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(m_ld, q.base.c_str(), q.scope, q.filter.c_str(), attrs.data(), 0,
                               nullptr, nullptr, &limit, size_limit, &res);
    if (rc == LDAP_SIZELIMIT_EXCEEDED && res != nullptr && ldap_first_entry(m_ld, res) != nullptr)
      rc = LDAP_SUCCESS;
    if (rc != LDAP_SUCCESS) {
      if (res != nullptr) ldap_msgfree(res);
      return library_code(rc);
    }
    *out = res;
    return 0;
  }

  LDAP* get() const { return m_ld; }

 private:
  LDAP* m_ld = nullptr;
};

// Owns a search result.
struct MessageFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
using Message = std::unique_ptr<LDAPMessage, MessageFree>;

// Copies the values of one attribute of an entry; false when it has none.
bool values_of(LDAP* ld, LDAPMessage* entry, const char* name, std::vector<std::string>* out) {
  berval** vals = ldap_get_values_len(ld, entry, name);
  if (vals == nullptr) return false;
  int n = ldap_count_values_len(vals);
  try {
    for (int i = 0; i < n; ++i) out->emplace_back(vals[i]->bv_val, vals[i]->bv_len);
  } catch (...) {
    ldap_value_free_len(vals);
    throw;
  }
  ldap_value_free_len(vals);
  return n > 0;
}

bool dns_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Every exported function runs through the toolkit's one guard.
template <class Body>
int guarded(int failure, Body&& body) noexcept {
  return pki::common::run_guarded(failure, std::forward<Body>(body));
}

// Parses an LDAP URL into a query: -2 when it does not parse or names a host
// or port the unit does not connect to.
int query_from_url(const char* url, Query* q, bool* has_attributes) {
  LDAPURLDesc* desc = nullptr;
  if (ldap_url_parse(url, &desc) != LDAP_URL_SUCCESS || desc == nullptr) return BVAPI_LDAP_BAD_ADDRESS;
  std::unique_ptr<LDAPURLDesc, void (*)(LDAPURLDesc*)> owner(desc, ldap_free_urldesc);
  q->host = desc->lud_host != nullptr ? desc->lud_host : "";
  q->port = desc->lud_port == 0 ? LDAP_PORT : desc->lud_port;
  if (!acceptable_host(q->host) || q->port < 1 || q->port > 65535) return BVAPI_LDAP_BAD_ADDRESS;
  q->base = desc->lud_dn != nullptr ? desc->lud_dn : "";
  q->scope = desc->lud_scope == LDAP_SCOPE_DEFAULT ? LDAP_SCOPE_BASE : desc->lud_scope;
  if (desc->lud_filter != nullptr && desc->lud_filter[0] != '\0') q->filter = desc->lud_filter;
  *has_attributes = false;
  if (desc->lud_attrs != nullptr && desc->lud_attrs[0] != nullptr) {
    *has_attributes = true;
    for (char** a = desc->lud_attrs; *a != nullptr; ++a) q->attributes.emplace_back(*a);
  }
  return 0;
}

// Converts an EUC-KR base DN to UTF-8 in place; 31002 when it does not convert.
int base_to_utf8(std::string* base) {
  _UString in{static_cast<int32_t>(base->size()),
              reinterpret_cast<unsigned char*>(const_cast<char*>(base->data()))};
  _UString out{};
  if (base->size() > INT32_MAX) return BVAPI_LDAP_BAD_DN_TEXT;
  if (BVAPI_CSET_ChangeCodeSet(&out, &in, BVAPI_CSET_EUCKR, BVAPI_CSET_UTF8) != BVAPI_CSET_OK)
    return BVAPI_LDAP_BAD_DN_TEXT;
  base->assign(reinterpret_cast<const char*>(out.value), static_cast<size_t>(out.length));
  BVAPI_BIN_Reset(&out);
  return 0;
}

// Sets out to the last usable value; -1 when there is none.
int hand_out(_UString* out, const std::vector<std::string>& values) {
  const std::string* v = last_usable(values);
  if (v == nullptr) return BVAPI_LDAP_NO_VALUE;
  if (v->size() > INT32_MAX) return BVAPI_LDAP_OTHER;
  if (BVAPI_BIN_Set(out, reinterpret_cast<const unsigned char*>(v->data()),
                    static_cast<int32_t>(v->size())) != BVAPI_BIN_OK)
    return BVAPI_LDAP_OTHER;
  return 0;
}

// Turns an address (URL, or host with base DN) into a query. `from_host`
// marks a host given apart from its DN, which is then the search base and
// never parsed. The kind's attributes are used unless the URL names its own.
int resolve(const char* address, const char* base_dn, int kind, bool from_host, int port, Query* q) {
  bool url_attributes = false;
  if (!from_host && ldap_is_ldap_url(address)) {
    int rc = query_from_url(address, q, &url_attributes);
    if (rc != 0) return rc;
  } else {
    q->host = address;
    q->port = from_host ? port : LDAP_PORT;
    if (!acceptable_host(q->host) || q->port < 1 || q->port > 65535) return BVAPI_LDAP_BAD_ADDRESS;
    if (base_dn == nullptr) return BVAPI_LDAP_NO_BASE_DN;
    q->base = base_dn;
  }
  if (!url_attributes) {
    q->attributes = attributes_of_kind(kind);
    if (q->attributes.empty()) return BVAPI_LDAP_BAD_KIND;
  }
  return base_to_utf8(&q->base);
}

// The common road of the address-and-kind functions.
int get_core(_UString* out, const char* address, const char* base_dn, int kind, bool from_host, int port) {
  if (out == nullptr || address == nullptr) return BVAPI_LDAP_NO_ARGUMENT;
  Query q;
  int rc = resolve(address, base_dn, kind, from_host, port, &q);
  if (rc != 0) return rc;
  std::vector<std::string> values;
  rc = fetch_first_entry(q, &values);
  if (rc != 0) return rc;
  return hand_out(out, values);
}

// A user's certificates sorted by key usage: digitalSignature to the signing
// output, else keyEncipherment to the key-management output.
int get_user_certs(_UString* sign, _UString* km, const char* address, const char* base_dn, bool from_host,
                   int port) {
  if (sign == nullptr || km == nullptr || address == nullptr) return BVAPI_LDAP_NO_ARGUMENT;
  Query q;
  int rc = resolve(address, base_dn, BVAPI_LDAP_USER_CERT, from_host, port, &q);
  if (rc != 0) return rc;
  std::vector<std::string> values;
  rc = fetch_first_entry(q, &values);
  if (rc != 0) return rc;
  pki::asn::ScopedContext context;
  if (context.code() != 0) return static_cast<int>(context.code());
  for (const auto& v : values) {
    if (v.empty() || v == "NULL") continue;
    if (v.size() > INT32_MAX) break;
    Certificate* cert = nullptr;
    if (ASN_Cert_GetAsnCert(context.get(), reinterpret_cast<const unsigned char*>(v.data()),
                            static_cast<int32_t>(v.size()), &cert) != 0)
      break;  // a value that is no certificate ends the walk
    pki::asn::DecodedValue owner(kPduCertificate);
    *owner.out() = cert;
    KeyUsage* usage = ASN_Cert_GetKeyUsage(cert, nullptr);
    if (usage == nullptr) continue;
    auto bit = [&](int n) {
      return usage->length > static_cast<uint32_t>(n) && usage->value != nullptr &&
             (usage->value[n / 8] & (0x80 >> (n % 8))) != 0;
    };
    _UString* target = bit(KeyUsage_digitalSignature) ? sign : bit(KeyUsage_keyEncipherment) ? km : nullptr;
    ASN_freePDU(kPduKeyUsage, usage);
    if (target != nullptr)
      BVAPI_BIN_Set(target, reinterpret_cast<const unsigned char*>(v.data()), static_cast<int32_t>(v.size()));
  }
  return 0;
}

}  // namespace

Limits& limits() {
  static Limits current;
  return current;
}

bool acceptable_host(const std::string& host) {
  if (host.empty()) return false;
  std::string bare = host;
  if (bare.front() == '[') {
    if (bare.size() < 3 || bare.back() != ']') return false;
    bare = bare.substr(1, bare.size() - 2);
  }
  in6_addr v6{};
  if (bare.find(':') != std::string::npos) return inet_pton(AF_INET6, bare.c_str(), &v6) == 1;
  if (bare.size() != host.size()) return false;  // brackets only around an IPv6 literal
  std::string name = host;
  if (name.back() == '.') name.pop_back();
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('.', start);
    if (end == std::string::npos) end = name.size();
    size_t len = end - start;
    if (len == 0 || len > 63) return false;
    if (name[start] == '-' || name[end - 1] == '-') return false;
    for (size_t i = start; i < end; ++i)
      if (!dns_label_char(name[i])) return false;
    start = end + 1;
  }
  return true;
}

std::vector<std::string> attributes_of_kind(int kind) {
  const char* name = nullptr;
  switch (kind) {
    case BVAPI_LDAP_CA_CERT: name = "caCertificate"; break;
    case BVAPI_LDAP_USER_CERT: name = "userCertificate"; break;
    case BVAPI_LDAP_SIGN_CERT: name = "signCertificate"; break;
    case BVAPI_LDAP_ARL: name = "authorityRevocationList"; break;
    case BVAPI_LDAP_CRL: name = "certificateRevocationList"; break;
    case BVAPI_LDAP_CTL: name = "certificateTrustList"; break;
    default: return {};
  }
  return {name, std::string(name) + ";binary"};
}

const std::string* last_usable(const std::vector<std::string>& values) {
  const std::string* found = nullptr;
  for (const auto& v : values)
    if (!v.empty() && v != "NULL") found = &v;
  return found;
}

int fetch_first_entry(const Query& query, std::vector<std::string>* values) {
  Session session;
  int rc = session.open(query.host, query.port);
  if (rc != 0) return rc;
  LDAPMessage* raw = nullptr;
  rc = session.search(query, query.size_limit > 0 ? query.size_limit : limits().size_limit, &raw);
  if (rc != 0) return rc;
  Message res(raw);
  LDAPMessage* entry = ldap_first_entry(session.get(), res.get());
  if (entry == nullptr) return BVAPI_LDAP_NO_ENTRY;
  for (const auto& name : query.attributes)
    if (values_of(session.get(), entry, name.c_str(), values)) return 0;
  return BVAPI_LDAP_NO_ATTRIBUTE;
}

}  // namespace pki::ldap

using pki::ldap::guarded;

extern "C" {

MORV_EXPORT int BVAPI_LDAP_GetCoreURL(_UString* out, const char* address, const char* base_dn, int kind,
                                      void* /*unused*/) {
  return guarded(BVAPI_LDAP_OTHER, [&] { return pki::ldap::get_core(out, address, base_dn, kind, false, 0); });
}

MORV_EXPORT int BVAPI_LDAP_GetCACert(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_CA_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetUserCert(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_USER_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetSignCert(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_SIGN_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetARL(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_ARL, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetCRL(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_CRL, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetCTL(_UString* out, const char* url, void* unused) {
  return BVAPI_LDAP_GetCoreURL(out, url, nullptr, BVAPI_LDAP_CTL, unused);
}

MORV_EXPORT int BVAPI_LDAP_GetCoreByHost(_UString* out, const char* host, int port, const char* dn, int kind,
                                         void* /*unused*/) {
  return guarded(BVAPI_LDAP_OTHER, [&] { return pki::ldap::get_core(out, host, dn, kind, true, port); });
}

MORV_EXPORT int BVAPI_LDAP_GetCACertByHost(_UString* out, const char* host, int port, const char* dn,
                                           void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_CA_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetUserCertByHost(_UString* out, const char* host, int port, const char* dn,
                                             void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_USER_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetSignCertByHost(_UString* out, const char* host, int port, const char* dn,
                                             void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_SIGN_CERT, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetARLByHost(_UString* out, const char* host, int port, const char* dn,
                                        void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_ARL, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetCRLByHost(_UString* out, const char* host, int port, const char* dn,
                                        void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_CRL, unused);
}
MORV_EXPORT int BVAPI_LDAP_GetCTLByHost(_UString* out, const char* host, int port, const char* dn,
                                        void* unused) {
  return BVAPI_LDAP_GetCoreByHost(out, host, port, dn, BVAPI_LDAP_CTL, unused);
}

MORV_EXPORT int BVAPI_LDAP_GetCoreUserCert(_UString* sign, _UString* km, const char* address, const char* base_dn,
                                          void* /*unused*/) {
  return guarded(BVAPI_LDAP_OTHER,
                 [&] { return pki::ldap::get_user_certs(sign, km, address, base_dn, false, 0); });
}

MORV_EXPORT int BVAPI_LDAP_GetCoreUserCertByHost(_UString* sign, _UString* km, const char* host, int port,
                                                const char* dn, void* /*unused*/) {
  return guarded(BVAPI_LDAP_OTHER,
                 [&] { return pki::ldap::get_user_certs(sign, km, host, dn, true, port); });
}

MORV_EXPORT int BVAPI_LDAP_GetCore(_UString* out, const char* host, int port, const char* base_dn, int kind) {
  guarded(0, [&] {
    using namespace pki::ldap;
    if (out == nullptr || host == nullptr || base_dn == nullptr) return 0;
    Query q;
    q.attributes = attributes_of_kind(kind);
    if (q.attributes.empty()) return 0;
    if (!acceptable_host(host) || port < 1 || port > 65535) return 0;
    q.host = host;
    q.port = port;
    q.base = base_dn;  // searched as given, without conversion
    std::vector<std::string> values;
    if (fetch_first_entry(q, &values) == 0) hand_out(out, values);
    return 0;
  });
  return 0;
}

MORV_EXPORT int BVAPI_LDAP_GetCTLList(const char* host, int port, UStringListNode** head) {
  if (head == nullptr) return -1;
  *head = nullptr;
  UStringListNode* list = nullptr;
  int rc = guarded(-1, [&] {
    using namespace pki::ldap;
    if (host == nullptr || !acceptable_host(host) || port < 1 || port > 65535) return -1;
    Query q;
    q.host = host;
    q.port = port;
    q.base = "o=KISA,c=KR";
    q.scope = LDAP_SCOPE_SUBTREE;
    q.filter = "(objectclass=pkiCTL)";
    q.attributes = {"certificateTrustList;binary"};
    Session session;
    if (session.open(q.host, q.port) != 0) return -1;
    LDAPMessage* raw = nullptr;
    if (session.search(q, limits().list_size_limit, &raw) != 0) return -1;
    Message res(raw);
    LDAP* ld = session.get();
    for (LDAPMessage* e = ldap_first_entry(ld, res.get()); e != nullptr; e = ldap_next_entry(ld, e)) {
      BerElement* ber = nullptr;
      for (char* a = ldap_first_attribute(ld, e, &ber); a != nullptr; a = ldap_next_attribute(ld, e, ber)) {
        berval** vals = ldap_get_values_len(ld, e, a);
        ldap_memfree(a);
        if (vals == nullptr) continue;
        for (int i = 0; vals[i] != nullptr; ++i) {
          if (vals[i]->bv_len > INT32_MAX) continue;
          _UString item{static_cast<int32_t>(vals[i]->bv_len), reinterpret_cast<unsigned char*>(vals[i]->bv_val)};
          BVAPI_BIN_LIST_Add(&list, &item);
        }
        ldap_value_free_len(vals);
      }
      if (ber != nullptr) ber_free(ber, 0);
    }
    return 0;
  });
  *head = list;
  return rc;
}

}  // extern "C"
