// Names built in memory for tests, as a decoded Name value holds them: RDNs
// of any number of attributes, each attribute an object identifier and a DER
// value element. Header only: it needs the codec's value records, which the
// support library does not link.
#ifndef MORV_TESTS_SUPPORT_NAMES_H
#define MORV_TESTS_SUPPORT_NAMES_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "asn1/values.h"
#include "hex.h"

namespace morv_test {

// One attribute: the type's OID contents and the value's DER element.
struct Attribute {
  Bytes type;
  Bytes value;
};

inline const Bytes& oid_cn() {
  static const Bytes oid{0x55, 0x04, 0x03};
  return oid;
}
inline const Bytes& oid_ou() {
  static const Bytes oid{0x55, 0x04, 0x0B};
  return oid;
}
inline Attribute utf8_attribute(const Bytes& type, std::string_view text) {
  return {type, tlv(0x0C, bytes_of(text))};
}
inline Attribute printable_attribute(const Bytes& type, std::string_view text) {
  return {type, tlv(0x13, bytes_of(text))};
}

// A Name of the RDNs given, first RDN first, attributes in the order given.
// The value points into this object: keep it alive while the Name is used.
class BuiltName {
 public:
  explicit BuiltName(std::vector<std::vector<Attribute>> rdns) : m_rdns(std::move(rdns)) {
    m_sequence.resize(m_rdns.size());
    m_attributes.resize(m_rdns.size());
    for (std::size_t r = 0; r < m_rdns.size(); ++r) {
      auto& nodes = m_attributes[r];
      nodes.resize(m_rdns[r].size());
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        Attribute& a = m_rdns[r][i];
        nodes[i].value.type = EncodedOid{static_cast<uint16_t>(a.type.size()), a.type.data()};
        nodes[i].value.value = Asn1Any{a.value.size(), a.value.data()};
        nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
      }
      m_sequence[r].value = nodes.empty() ? nullptr : nodes.data();
      m_sequence[r].next = r + 1 < m_sequence.size() ? &m_sequence[r + 1] : nullptr;
    }
    m_name.choice = Name_rdnSequence_chosen;
    m_name.u.rdnSequence = m_sequence.empty() ? nullptr : m_sequence.data();
  }
  BuiltName(const BuiltName&) = delete;
  BuiltName& operator=(const BuiltName&) = delete;

  Name* get() { return &m_name; }

 private:
  std::vector<std::vector<Attribute>> m_rdns;
  std::vector<std::vector<RelativeDistinguishedName_node>> m_attributes;
  std::vector<RDNSequence_node> m_sequence;
  Name m_name{};
};

}  // namespace morv_test

#endif
