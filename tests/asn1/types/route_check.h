// The decoder's route of every member reachable from a schema's PDU types,
// as the generator wrote it, against what the member's descriptor calls for
// (asn1::engine::route_of).  Returns the members seen per route; a mismatch
// is reported through gtest with the type and member position.
#ifndef MORV_TESTS_ASN1_TYPES_ROUTE_CHECK_H
#define MORV_TESTS_ASN1_TYPES_ROUTE_CHECK_H

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "asn1/engine.h"

namespace route_check {

inline std::map<asn1::engine::Route, int> check(const asn1::engine::TypeDesc *const *pdus,
                                                int count) {
  using asn1::engine::Member;
  using asn1::engine::TypeDesc;
  std::map<asn1::engine::Route, int> seen;
  std::set<const TypeDesc *> done;
  std::vector<const TypeDesc *> todo(pdus, pdus + count);
  auto visit = [&](const TypeDesc &owner, const Member &m, int position) {
    EXPECT_EQ(static_cast<int>(m.route), static_cast<int>(asn1::engine::route_of(m)))
        << owner.name << " member " << position;
    seen[m.route]++;
    todo.push_back(m.type);
  };
  while (!todo.empty()) {
    const TypeDesc *t = todo.back();
    todo.pop_back();
    if (t == nullptr || !done.insert(t).second) continue;
    for (int i = 0; i < t->member_count; i++) visit(*t, t->members[i], i);
    if (t->element != nullptr) visit(*t, *t->element, -1);
  }
  return seen;
}

}  // namespace route_check

#endif
