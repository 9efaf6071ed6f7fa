// Directory look-ups: what the unit's source files and its tests share.
#ifndef MORV_SRC_LDAP_INTERNAL_H
#define MORV_SRC_LDAP_INTERNAL_H

#include <string>
#include <vector>

#include "bvapi/ldap.h"

namespace pki::ldap {

// Limits of every session. The shipped values are the defaults; tests lower
// them to see a timeout or the size limit within a short run.
struct Limits {
  int connect_seconds = 10;    // TCP connect
  int operation_seconds = 30;  // each synchronous operation, and the search's time limit
  int size_limit = 100;        // entries of one search
  int list_size_limit = 1000;  // entries of the trust-list search
};

// The limits in force (process-wide, like the rest of the toolkit's state).
Limits& limits();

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

// Runs the query on a new anonymous session and collects the values of the
// first entry: of the first attribute of the list (in list order) that has
// any. Answers 0 and fills `values`, or a code of bvapi/ldap.h.
int fetch_first_entry(const Query& query, std::vector<std::string>* values);

// The attributes of a kind, or an empty list for a kind outside the table.
std::vector<std::string> attributes_of_kind(int kind);

// The last value that is not empty (length 0 or the four octets "NULL"), or
// null when every one is.
const std::string* last_usable(const std::vector<std::string>& values);

}  // namespace pki::ldap

#endif
