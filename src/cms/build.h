// cms/build.h: parts of signed-data generation shared with the tests.
#ifndef MORV_SRC_CMS_BUILD_H
#define MORV_SRC_CMS_BUILD_H

#include <ctime>
#include <vector>

#include "cms/internal.h"

namespace pki::cms {

// An algorithm identifier with parameters present and an explicit NULL
// (05 00). The identifier's octets are borrowed.
AlgorithmIdentifier algorithm_with_null(const EncodedOid& oid);

// Appends one DER element (tag, definite length, content) to out.
void element(std::vector<unsigned char>& out, unsigned char tag, const unsigned char* content, size_t length);

// The DER of the signingTime value of `when`: a UTCTime for the years 1950 to
// 2049, a GeneralizedTime outside them (RFC 5652 section 11.3).
void signing_time_value(std::time_t when, std::vector<unsigned char>& out);

// The three signed attributes of one signer (content type, signing time from
// the toolkit's clock, message digest), the list that a SignerInfo carries
// and their DER SET. The list points into the object: it does not move.
class SignedAttributeSet {
 public:
  SignedAttributeSet() = default;
  SignedAttributeSet(const SignedAttributeSet&) = delete;
  SignedAttributeSet& operator=(const SignedAttributeSet&) = delete;
  // 0, or 20002 when the SET does not encode.
  uint32_t build(const EncodedOid& content_type, const _UString& digest);
  const std::vector<unsigned char>& der() const noexcept { return m_der; }
  SignedAttributes head() noexcept { return &m_nodes[0]; }

 private:
  std::vector<unsigned char> m_values[3];
  AttributeValues_node m_value_nodes[3]{};
  SignedAttributes_node m_nodes[3]{};
  std::vector<unsigned char> m_der;
};

uint32_t gen_signed_attributes(CmsContext* context, const _UString* content, const EncodedOid& content_type,
                               SignedAttributeSet& set);
uint32_t gen_signature(CmsContext* context, const _UString* key, const _UString* data, _UString* out);

// signed_data_length: *length receives the length of the message that
// ASN_CMS_SignedData_Generate_AA makes in the context of content_length
// octets of content, signed by the key of `certificate` with a signature of
// signature_length octets; worked out from a message over no content, the
// content itself is neither needed nor read. 0, or the code generation
// would answer for the certificate or the context.
uint32_t signed_data_length(CmsContext* context, const _UString* certificate, size_t signature_length,
                            uint64_t content_length, uint64_t* length);

}  // namespace pki::cms

#endif
