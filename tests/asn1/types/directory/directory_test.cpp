// Object-field types of the directory schema (PDUs 207 to 267): one PDU of
// every family round-trips, and the bounds of the DirectoryString family hold
// only while size checks are on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/directory.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;


class Directory : public morv_test::CodecFixture {};

TEST_F(Directory, EveryFamily) {
  const struct {
    int pdu;
    const char *der;
  } cases[] = {
      {PDU_FriendlyName_WITH_SYNTAX, "1e0400410042"},
      {PDU_CommonName_WITH_SYNTAX, "13024142"},
      {PDU_CommonName_WITH_SYNTAX, "140141"},
      {PDU_CommonName_WITH_SYNTAX, "1c0400000041"},
      {PDU_LocalKeyId_WITH_SYNTAX, "0402abcd"},
      {PDU_BitStringMatch_SYNTAX, "03020780"},
      {PDU_BitStringMatch_SYNTAX, "0302 0000"},
      {PDU_DnQualifier_WITH_SYNTAX, "130171"},
      {PDU_CountryName_WITH_SYNTAX, "13024b52"},
      {PDU_CaseIgnoreListMatch_SYNTAX, "3006130141140142"},
      {PDU_PreferredDeliveryMethod_WITH_SYNTAX, "3006020101020102"},
      {PDU_BooleanMatch_SYNTAX, "0101ff"},
      {PDU_IntegerMatch_SYNTAX, "0201ff"},
      {PDU_UTCTimeMatch_SYNTAX, "170d3235303130323033303430355a"},
      {PDU_GeneralizedTimeMatch_SYNTAX, "180f32303235303130323033303430355a"},
      {PDU_BasisTypes_null, "0500"},
      {PDU_SdsiCertificate_IA5String, "1600"},
  };
  for (const auto &c : cases) {
    std::string h = c.der;
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    SCOPED_TRACE(h);
    round_trip(c.pdu, hex(h));
  }
}

TEST_F(Directory, BoundsOfTheDirectoryStringFamily) {
  // CountryName: an array of 3, bounded whatever the flags.
  void *v = nullptr;
  EXPECT_EQ(decode(PDU_CountryName_WITH_SYNTAX, hex("13034b4f52"), &v), 17);
  // CommonName: 65 octets pass with size checks off, fail with them on.
  Bytes long_name = {0x13, 65};
  long_name.insert(long_name.end(), 65, 'a');
  ASSERT_EQ(decode(PDU_CommonName_WITH_SYNTAX, long_name, &v), 0) << message();
  Bytes out;
  ASSERT_EQ(encode(PDU_CommonName_WITH_SYNTAX, v, &out), 0);  // the encoder has no bound
  asn1FreePDU(&m_world, PDU_CommonName_WITH_SYNTAX, v);
  ASSERT_EQ(asn1SetDecodingFlags(&m_world, 0x200), 0);
  EXPECT_EQ(decode(PDU_CommonName_WITH_SYNTAX, long_name, &v), 16);
  EXPECT_EQ(message().rfind("D0016S: Size constraint exceeded, length of value = 65", 0), 0u)
      << message();
  // Another alternative: 115.
  EXPECT_EQ(decode(PDU_CommonName_WITH_SYNTAX, hex("0c0141"), &v), 5);
}

// Selected attribute types and the information framework (PDUs 145 to 156,
// 200 to 206): recursive criteria and refinements, DEFAULT values, open types.
TEST_F(Directory, SelectedAttributeTypesAndInformationFramework) {
  const struct {
    int pdu;
    const char *der;
  } cases[] = {
      {PDU_UniqueIdentifier, "03020780"},
      {PDU_Guide, "3121a0050603550406a118a1163114a007a0050603550403a309a007a0050603550403"},
      {PDU_EnhancedGuide, "3017a0050603550406a109a007a0050603550403a203020105"},
      {PDU_PostalAddress, "301013064c696e65203114064c696e652032"},
      {PDU_TelexNumber, "300f1305313233343513024b5213026162"},
      {PDU_FacsimileTelephoneNumber, "3004130231 32"},
      {PDU_SelectedAttributeTypes_PresentationAddress, "300ca003040170a3053103040161"},
      {PDU_ProtocolInformation, "3009040161310406022a03"},
      {PDU_NameAndOptionalUID, "3006300003020780"},
      {PDU_SubstringAssertion, "300ba00413026162a20314017a"},
      {PDU_OctetSubstringAssertion, "3005a103040178"},
      {PDU_ID, "06022a03"},
      {PDU_InformationFramework_Attribute, "300d060355040331060c0142130141"},
      {PDU_InformationFramework_AttributeValue, "130141"},
      {PDU_InformationFramework_AttributeTypeAndValue, "30080603550403130141"},
      {PDU_AttributeValueAssertion, "30080603550403130141"},
      {PDU_SubtreeSpecification,
       "3023a1063104a0023000a303020105a414a1123110a0050603550406a307a0050603550403"},
      {PDU_SubtreeSpecification, "3000"},
      {PDU_DITStructureRule, "300d02010106035504063103020102"},
      {PDU_DITContentRule, "3015060355040631050603550407a20731050603550408"},
  };
  for (const auto &c : cases) {
    std::string h = c.der;
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    SCOPED_TRACE(h);
    round_trip(c.pdu, hex(h));
  }
  // Absent DEFAULT values: an empty base, minimum 0, subset 1.
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_SubtreeSpecification, hex("3000"), &v), 0);
  const SubtreeSpecification *st = static_cast<const SubtreeSpecification *>(v);
  EXPECT_EQ(st->bit_mask, 0);
  EXPECT_EQ(st->base, nullptr);
  EXPECT_EQ(st->minimum, 0u);
  asn1FreePDU(&m_world, PDU_SubtreeSpecification, v);
  ASSERT_EQ(decode(PDU_EnhancedGuide, hex("3012a0050603550406a109a007a0050603550403"), &v), 0);
  EXPECT_EQ(static_cast<EnhancedGuide *>(v)->subset, 1);
  Bytes out;
  static_cast<EnhancedGuide *>(v)->bit_mask = EnhancedGuide_subset_present;
  ASSERT_EQ(encode(PDU_EnhancedGuide, v, &out), 0);
  EXPECT_EQ(hexs(out), "3012a0050603550406a109a007a0050603550403");
  static_cast<EnhancedGuide *>(v)->bit_mask = 0;
  asn1FreePDU(&m_world, PDU_EnhancedGuide, v);
  // The open types of an Attribute keep their encodings and no decoded value.
  ASSERT_EQ(decode(PDU_InformationFramework_Attribute, hex("300d060355040331060c0142130141"), &v),
            0);
  const InformationFramework_Attribute *a = static_cast<const InformationFramework_Attribute *>(v);
  ASSERT_NE(a->values, nullptr);
  EXPECT_EQ(a->values->value.length, 3u);
  EXPECT_EQ(a->values->value.pdu, 0);
  asn1FreePDU(&m_world, PDU_InformationFramework_Attribute, v);
  // A postal line above 30 characters is refused while size checks are on.
  ASSERT_EQ(asn1SetDecodingFlags(&m_world, 0x200), 0);
  Bytes line = {0x30, 33, 0x13, 31};
  line.insert(line.end(), 31, 'x');
  EXPECT_EQ(decode(PDU_PostalAddress, line, &v), 16);
}

}  // namespace
