// Directory look-ups: what the unit's source files and its tests share.
#ifndef MORV_SRC_LDAP_INTERNAL_H
#define MORV_SRC_LDAP_INTERNAL_H

#include <sys/socket.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bvapi/ldap.h"

struct berval;  // the directory library's counted string

namespace pki::ldap {

// Limits of every session. The shipped values are the defaults; tests lower
// them to see a timeout or the size limit within a short run.
struct Limits {
  int connect_seconds = 10;    // TCP connect, across every address of the host
  int operation_seconds = 30;  // the bind, and the whole search (also its time limit on the server)
  int size_limit = 100;        // entries of one search, asked of the server and enforced on the answer
  int list_size_limit = 1000;  // the same for the trust-list search
  // Messages for no operation (unsolicited notifications, replies to
  // nothing asked) passed over in one look-up, the bind's and the search's
  // together; one more fails the look-up. A server has no cause to send
  // them but a notice of disconnection, which ends the look-up anyway.
  int foreign_messages = 100;
  // Continuation references and intermediate responses of the search passed
  // over in one look-up; one more fails it. They are an ordinary part of a
  // subtree search's answer (a reference for each referral object in
  // scope), so the bound lies far beyond what a directory holds; each is
  // released as it comes, and the operation's limit still holds.
  int search_continuations = 100'000;
  unsigned long message_bytes = 64UL << 20;  // the largest message read from a server
  unsigned long kept_bytes = 64UL << 20;     // what one look-up keeps and hands out, in all
  int kept_values = 1000;                    // values one look-up keeps and hands out
};

// The limits in force (process-wide, like the rest of the toolkit's state).
Limits& limits();

// The largest value a user's certificate look-up decodes as a certificate.
// Real ones take a few KiB, seldom more than 64 KiB even with long name
// lists; a value past this far-off bound (one subject of millions of names,
// say) is taken as one that does not decode, as its decoded form would cost
// several times its octets.
constexpr std::size_t kCertificateBytes = 1UL << 20;

// The deepest nesting of parentheses and the most octets of a search filter
// that a URL may carry. The client library's filter encoder copies the rest
// of the filter at every level it enters, so its cost grows with depth
// times length; real directory filters nest a few levels in a few dozen
// octets, and one past these bounds is refused before the library sees it.
constexpr int kFilterDepth = 32;
constexpr std::size_t kFilterBytes = 4096;

// True for a filter within kFilterBytes whose parentheses nest at most
// kFilterDepth deep, counted as the library pairs them: a backslash escapes
// the octet behind it (so "\(" and the "\28" of RFC 4515 open nothing, and
// "\\(" opens one). Whether the filter is well formed is left to the
// library.
bool acceptable_filter(std::string_view filter);

// One address a host name stands for, with the port in it.
struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Fills `out` with the addresses of host (a name or an IP literal, the latter
// with or without brackets) at port, in the order to try them; 0 on success.
using Resolver = int (*)(const std::string& host, int port, std::vector<Address>* out);

// The resolver in force: by default the system's (getaddrinfo). Tests put
// their own in place to hand out addresses that no name stands for.
Resolver& resolver();

// True for a host the unit connects to: a DNS name (letters, digits and
// hyphens in dot-separated labels of 1-63 characters, at most 253 in all) or
// an IPv4 or IPv6 literal (the latter with or without brackets).
bool acceptable_host(const std::string& host);

// Where a search goes and what it asks for.
struct Query {
  std::string host;
  int port = 389;
  std::string base;  // search base, already in the form sent (UTF-8)
  int scope = 0;     // base
  std::string filter = "(objectclass=*)";
  std::vector<std::string> attributes;
  int size_limit = 0;  // 0: limits().size_limit
};

// What a look-up does with the values it found: they point into a message of
// the library and live only during the call. Answers the look-up's code.
using ValueUse = std::function<int(const berval* values, size_t count)>;

// Runs the query on a new anonymous session and hands `use` the values of the
// first entry: of the first attribute of the list (in list order) that has
// any, in the order sent. Answers use's code, or a code of bvapi/ldap.h: -1
// also for a referral, or when only continuation references came back.
int fetch_first_entry(const Query& query, const ValueUse& use);

// The attributes of a kind, or an empty list for a kind outside the table.
std::vector<std::string> attributes_of_kind(int kind);

// False for an empty value: length 0, or the four octets "NULL".
bool usable(const berval& value);

// The last value that is not empty, or null when every one is.
const berval* last_usable(const berval* values, size_t count);

}  // namespace pki::ldap

#endif
