// Directory look-ups over OpenLDAP's client library: one anonymous v3
// session per call, one search, the binary values of one attribute.
#include <arpa/inet.h>
#include <ldap.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "asn/context.h"
#include "bin/list.h"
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

// Owns a message of the library.
struct MessageFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
using Message = std::unique_ptr<LDAPMessage, MessageFree>;

// How long one read of the socket waits for an octet. A server that stops in
// the middle of a message would otherwise hold the library in a blocking read
// past every timeout it keeps; after this long the read returns, the library
// keeps what it has of the message and checks its own deadline again. Short,
// so that a limit is overrun by at most this much.
constexpr long kReadSliceMicros = 200'000;

// What the library's connect callback puts on each new connection.
struct ConnectionBounds {
  timeval read_slice{};
  ber_len_t max_message = 0;
};

// Called by the library once the TCP connection stands: bounds each read in
// time and each incoming message in size (the latter on this connection's
// Sockbuf only, never as a process-wide default). Refusing (-1) when either
// cannot be set fails the connection rather than run it unbounded.
int bound_connection(LDAP* /*ld*/, Sockbuf* sb, LDAPURLDesc* /*srv*/, sockaddr* /*addr*/, ldap_conncb* ctx) {
  const auto* bounds = static_cast<const ConnectionBounds*>(ctx->lc_arg);
  ber_socket_t fd = -1;
  if (ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &fd) != 1 || fd < 0) return -1;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bounds->read_slice, sizeof bounds->read_slice) != 0) return -1;
  ber_len_t max = bounds->max_message;
  if (ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &max) != 1) return -1;
  return 0;
}

void connection_closed(LDAP* /*ld*/, Sockbuf* /*sb*/, ldap_conncb* /*ctx*/) {}

timeval to_timeval(std::chrono::microseconds d) {
  return timeval{static_cast<time_t>(d.count() / 1'000'000), static_cast<suseconds_t>(d.count() % 1'000'000)};
}

// What came back from a search besides its result code.
struct Tally {
  int entries = 0;
  int references = 0;  // continuation references, never followed
};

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
  // version, the limits, alias dereferencing and no referral chasing, and
  // binds anonymously. A bind answered with a referral is -1: the unit
  // speaks to the host it checked and to no other.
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
    m_bounds.read_slice = to_timeval(std::chrono::microseconds(kReadSliceMicros));
    m_bounds.max_message = lim.message_bytes;
    m_callback = ldap_conncb{bound_connection, connection_closed, &m_bounds};
    if (ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &connect) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_TIMEOUT, &operation) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_DEREF, &deref) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS ||
        ldap_set_option(m_ld, LDAP_OPT_CONNECT_CB, &m_callback) != LDAP_OPT_SUCCESS)
      return BVAPI_LDAP_OTHER;
    berval empty{0, nullptr};
    int rc = ldap_sasl_bind_s(m_ld, nullptr, LDAP_SASL_SIMPLE, &empty, nullptr, nullptr, nullptr);
    if (rc == LDAP_REFERRAL) return BVAPI_LDAP_NO_VALUE;
    if (rc != LDAP_SUCCESS) return library_code(rc);
    return 0;
  }

  // Runs the search and reads its answer one message at a time, each entry
  // handed to on_entry(ld, message) and released right after unless on_entry
  // takes it: a look-up holds one message at a time (besides what it keeps)
  // whatever the server sends. The whole search gets
  // limits().operation_seconds. At most `cap` messages are read: the server
  // is asked for that many entries, and one that sends more is abandoned
  // there. Continuation references are counted, never followed. 0 when the
  // search ended in success, hit the size limit (on the server or here) after
  // entries came back, or was cut at the cap; -1 for a referral; else a code.
  template <class OnEntry>
  int search(const Query& q, int cap, OnEntry&& on_entry, Tally* tally) {
    std::vector<char*> attrs;
    for (const auto& a : q.attributes) attrs.push_back(const_cast<char*>(a.c_str()));
    attrs.push_back(nullptr);
    const int seconds = limits().operation_seconds;
    timeval server_limit{seconds, 0};
    int msgid = 0;
    int rc = ldap_search_ext(m_ld, q.base.c_str(), q.scope, q.filter.c_str(), attrs.data(), 0, nullptr, nullptr,
                             &server_limit, cap, &msgid);
    if (rc != LDAP_SUCCESS) return library_code(rc);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (int messages = 0;;) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return give_up(msgid, library_code(LDAP_TIMEOUT));
      timeval wait = to_timeval(left);
      LDAPMessage* raw = nullptr;
      int type = ldap_result(m_ld, msgid, LDAP_MSG_ONE, &wait, &raw);
      Message message(raw);
      if (type == 0) return give_up(msgid, library_code(LDAP_TIMEOUT));
      if (type < 0 || raw == nullptr) return library_code(last_error());
      if (type == LDAP_RES_SEARCH_RESULT) {
        int result = LDAP_OTHER;
        rc = ldap_parse_result(m_ld, raw, &result, nullptr, nullptr, nullptr, nullptr, 0);
        if (rc != LDAP_SUCCESS) return library_code(rc);
        if (result == LDAP_SUCCESS || (result == LDAP_SIZELIMIT_EXCEEDED && tally->entries > 0)) return 0;
        if (result == LDAP_REFERRAL) return BVAPI_LDAP_NO_VALUE;
        return library_code(result);
      }
      if (type == LDAP_RES_SEARCH_ENTRY) {
        ++tally->entries;
        on_entry(m_ld, message);
      } else if (type == LDAP_RES_SEARCH_REFERENCE) {
        ++tally->references;
      }
      if (cap > 0 && ++messages >= cap) return give_up(msgid, 0);
    }
  }

  LDAP* get() const { return m_ld; }

 private:
  // Abandons the search (what the server still sends is dropped with the
  // session) and answers `code`.
  int give_up(int msgid, int code) {
    ldap_abandon_ext(m_ld, msgid, nullptr, nullptr);
    return code;
  }

  // The library's code of its last failure; 0 (31999 through library_code)
  // when it has none to tell.
  int last_error() const {
    int err = 0;
    if (ldap_get_option(m_ld, LDAP_OPT_RESULT_CODE, &err) != LDAP_OPT_SUCCESS) return 0;
    return err;
  }

  LDAP* m_ld = nullptr;
  ConnectionBounds m_bounds;
  ldap_conncb m_callback{};
};

// Owners of what the library allocates.
struct MemFree {
  void operator()(void* p) const { ldap_memfree(p); }
};
using Values = std::unique_ptr<berval, MemFree>;  // an array ending at a null bv_val

struct BerFree {
  void operator()(BerElement* b) const { ber_free(b, 0); }
};

// Walks the attributes of an entry in place: visit(name, values, count) for
// each, in the order sent, the names and values pointing into the message
// (only the array of each attribute's values is allocated; visit may keep
// it). A value costs no allocation of its own, however many a server packs
// into one message. Stops at the end or at what does not decode.
template <class Visit>
void for_each_attribute(LDAP* ld, LDAPMessage* entry, Visit&& visit) {
  BerElement* raw = nullptr;
  berval dn{};
  int rc = ldap_get_dn_ber(ld, entry, &raw, &dn);
  std::unique_ptr<BerElement, BerFree> ber(raw);
  if (rc != LDAP_SUCCESS || raw == nullptr) return;
  for (;;) {
    berval name{};
    berval* vals = nullptr;
    rc = ldap_get_attribute_ber(ld, entry, raw, &name, &vals);
    Values values(vals);
    if (rc != LDAP_SUCCESS || name.bv_val == nullptr) return;
    size_t count = 0;
    while (vals != nullptr && vals[count].bv_val != nullptr) ++count;
    visit(name, values, count);
  }
}

bool same_name(const berval& name, const std::string& wanted) {
  return name.bv_len == wanted.size() && strncasecmp(name.bv_val, wanted.data(), wanted.size()) == 0;
}

bool dns_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Every exported function runs through the toolkit's one guard.
template <class Body>
int guarded(int failure, Body&& body) noexcept {
  return pki::common::run_guarded(failure, std::forward<Body>(body));
}

// Parses an LDAP URL into a query: -2 when it does not parse, is not an
// ldap:// URL, or names a host or port the unit does not connect to.
int query_from_url(const char* url, Query* q, bool* has_attributes) {
  LDAPURLDesc* desc = nullptr;
  if (ldap_url_parse(url, &desc) != LDAP_URL_SUCCESS || desc == nullptr) return BVAPI_LDAP_BAD_ADDRESS;
  std::unique_ptr<LDAPURLDesc, void (*)(LDAPURLDesc*)> owner(desc, ldap_free_urldesc);
  // The unit speaks plain LDAP over TCP: an ldaps:// URL served in the clear,
  // or a local socket, is not what the address asked for.
  if (desc->lud_scheme == nullptr || strcasecmp(desc->lud_scheme, "ldap") != 0) return BVAPI_LDAP_BAD_ADDRESS;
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
int hand_out(_UString* out, const berval* values, size_t count) {
  const berval* v = last_usable(values, count);
  if (v == nullptr) return BVAPI_LDAP_NO_VALUE;
  if (v->bv_len > INT32_MAX) return BVAPI_LDAP_OTHER;
  if (BVAPI_BIN_Set(out, reinterpret_cast<const unsigned char*>(v->bv_val), static_cast<int32_t>(v->bv_len)) !=
      BVAPI_BIN_OK)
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
  return fetch_first_entry(q, [&](const berval* values, size_t count) { return hand_out(out, values, count); });
}

// Sorts a user's certificates by key usage: digitalSignature to the signing
// output, else keyEncipherment to the key-management output.
int sort_user_certs(_UString* sign, _UString* km, const berval* values, size_t count) {
  pki::asn::ScopedContext context;
  if (context.code() != 0) return static_cast<int>(context.code());
  for (size_t i = 0; i < count; ++i) {
    const berval& v = values[i];
    if (!usable(v)) continue;
    if (v.bv_len > INT32_MAX) break;
    Certificate* cert = nullptr;
    if (ASN_Cert_GetAsnCert(context.get(), reinterpret_cast<const unsigned char*>(v.bv_val),
                            static_cast<int32_t>(v.bv_len), &cert) != 0)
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
      BVAPI_BIN_Set(target, reinterpret_cast<const unsigned char*>(v.bv_val), static_cast<int32_t>(v.bv_len));
  }
  return 0;
}

// The user's certificates of the entry an address names, sorted by key usage.
int get_user_certs(_UString* sign, _UString* km, const char* address, const char* base_dn, bool from_host,
                   int port) {
  if (sign == nullptr || km == nullptr || address == nullptr) return BVAPI_LDAP_NO_ARGUMENT;
  Query q;
  int rc = resolve(address, base_dn, BVAPI_LDAP_USER_CERT, from_host, port, &q);
  if (rc != 0) return rc;
  return fetch_first_entry(q, [&](const berval* values, size_t count) {
    return sort_user_certs(sign, km, values, count);
  });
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

bool usable(const berval& value) {
  return value.bv_len != 0 && !(value.bv_len == 4 && std::memcmp(value.bv_val, "NULL", 4) == 0);
}

const berval* last_usable(const berval* values, size_t count) {
  const berval* found = nullptr;
  for (size_t i = 0; i < count; ++i)
    if (usable(values[i])) found = &values[i];
  return found;
}

int fetch_first_entry(const Query& query, const ValueUse& use) {
  Session session;
  int rc = session.open(query.host, query.port);
  if (rc != 0) return rc;
  Message first;  // kept until the search has ended well; later entries are dropped
  Tally tally;
  auto keep_first = [&](LDAP*, Message& entry) {
    if (first == nullptr) first = std::move(entry);
  };
  rc = session.search(query, query.size_limit > 0 ? query.size_limit : limits().size_limit, keep_first, &tally);
  if (rc != 0) return rc;
  // References alone point elsewhere, where the unit does not follow.
  if (first == nullptr) return tally.references > 0 ? BVAPI_LDAP_NO_VALUE : BVAPI_LDAP_NO_ENTRY;
  // The first attribute of the list that has values; of an attribute sent
  // twice, the first time counts.
  size_t best = query.attributes.size();  // list index of the attribute chosen so far
  std::vector<bool> seen(best, false);
  Values chosen;
  size_t chosen_count = 0;
  for_each_attribute(session.get(), first.get(), [&](const berval& name, Values& values, size_t count) {
    for (size_t k = 0; k < best; ++k) {
      if (!same_name(name, query.attributes[k])) continue;
      if (!seen[k] && count > 0) {
        chosen = std::move(values);
        chosen_count = count;
        best = k;
      }
      seen[k] = true;
      return;
    }
  });
  if (chosen == nullptr) return BVAPI_LDAP_NO_ATTRIBUTE;
  return use(chosen.get(), chosen_count);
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
    fetch_first_entry(q, [&](const berval* values, size_t count) { return hand_out(out, values, count); });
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
    // Appended behind the last node as the entries come; a value whose copy
    // cannot be made is skipped.
    pki::bin::ListAppender appender(&list);
    auto append = [&](const berval& value) {
      if (value.bv_len > INT32_MAX) return;
      _UString item{static_cast<int32_t>(value.bv_len), reinterpret_cast<unsigned char*>(value.bv_val)};
      appender.add(&item);
    };
    auto collect = [&](LDAP* ld, Message& entry) {
      for_each_attribute(ld, entry.get(), [&](const berval&, Values& values, size_t count) {
        for (size_t i = 0; i < count; ++i) append(values.get()[i]);
      });
    };
    // A referral (-1 from the search) fails like any other result; references
    // beside a successful result are passed over. A search that fails hands
    // out no list, not the entries that came before the failure.
    Tally tally;
    if (session.search(q, limits().list_size_limit, collect, &tally) != 0) {
      BVAPI_BIN_LIST_Reset(list);
      list = nullptr;
      return -1;
    }
    return 0;
  });
  *head = list;
  return rc;
}

}  // extern "C"
