// The named values of the certificate modules as exported constants: each
// object identifier is checked against its dotted text twice, through the
// runtime's own conversions and through openssl's encoder, and each integer
// against its number.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "asn1/oid.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "asn1/values.h"
#include "hex.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using morv_test::to_hex;

struct OidCase {
  const char *name;
  const EncodedOid *oid;
  const char *dotted;
};

struct IntCase {
  const char *name;
  const int32_t *value;
  int32_t expected;
};

// The certificate module's object identifiers, in the order of their arcs.
const OidCase kExplicitOids[] = {
    {"PKIX1Explicit88_pkcs_1", &PKIX1Explicit88_pkcs_1, "1.2.840.113549.1.1"},
    {"md2WithRSAEncryption", &md2WithRSAEncryption, "1.2.840.113549.1.1.2"},
    {"md5WithRSAEncryption", &md5WithRSAEncryption, "1.2.840.113549.1.1.4"},
    {"sha1WithRSAEncryption", &sha1WithRSAEncryption, "1.2.840.113549.1.1.5"},
    {"PKIX1Explicit88_pkcs_5", &PKIX1Explicit88_pkcs_5, "1.2.840.113549.1.5"},
    {"pbeWithMD2AndDES_CBC", &pbeWithMD2AndDES_CBC, "1.2.840.113549.1.5.1"},
    {"pbeWithMD5AndDES_CBC", &pbeWithMD5AndDES_CBC, "1.2.840.113549.1.5.3"},
    {"md5", &md5, "1.2.840.113549.2.5"},
    {"id_dsa", &id_dsa, "1.2.840.10040.4.1"},
    {"id_dsa_with_sha1", &id_dsa_with_sha1, "1.2.840.10040.4.3"},
    {"dhpublicnumber", &dhpublicnumber, "1.2.840.10046.2.1"},
    {"sha_1", &sha_1, "1.3.14.3.2.26"},
    {"asn_sha256", &asn_sha256, "2.16.840.1.101.3.4.2.1"},
    {"asn_sha384", &asn_sha384, "2.16.840.1.101.3.4.2.2"},
    {"asn_sha512", &asn_sha512, "2.16.840.1.101.3.4.2.3"},
    {"asn_sha224", &asn_sha224, "2.16.840.1.101.3.4.2.4"},
    {"kcdsa", &kcdsa, "1.2.410.200004.1.1"},
    {"PKIX1Explicit88_has160", &PKIX1Explicit88_has160, "1.2.410.200004.1.2"},
    {"seedECB", &seedECB, "1.2.410.200004.1.3"},
    {"seedCBC", &seedCBC, "1.2.410.200004.1.4"},
    {"seedOFB", &seedOFB, "1.2.410.200004.1.5"},
    {"seedCFB", &seedCFB, "1.2.410.200004.1.6"},
    {"seedMAC", &seedMAC, "1.2.410.200004.1.7"},
    {"kcdsaWithHAS160", &kcdsaWithHAS160, "1.2.410.200004.1.8"},
    {"kcdsaWithSHA1", &kcdsaWithSHA1, "1.2.410.200004.1.9"},
    {"seedCBCWithHAS160", &seedCBCWithHAS160, "1.2.410.200004.1.11"},
    {"seedCBCWithSHA1", &seedCBCWithSHA1, "1.2.410.200004.1.15"},
    {"PKIX1Explicit88_rsaWithHAS160", &PKIX1Explicit88_rsaWithHAS160, "1.2.410.200004.1.20"},
    {"id_kisa_npki_alg", &id_kisa_npki_alg, "1.2.410.200004.1"},
    {"id_kisa_npki_cp", &id_kisa_npki_cp, "1.2.410.200004.2"},
    {"npki_cp_sign", &npki_cp_sign, "1.2.410.200004.2.1"},
    {"id_kisa_npki_kp", &id_kisa_npki_kp, "1.2.410.200004.3"},
    {"id_kisa_npki_at", &id_kisa_npki_at, "1.2.410.200004.4"},
    {"id_kisa_npki_lca", &id_kisa_npki_lca, "1.2.410.200004.5"},
    {"id_kisa_npki_on", &id_kisa_npki_on, "1.2.410.200004.6"},
    {"pkcs_9", &pkcs_9, "1.2.840.113549.1.9"},
    {"emailAddress", &emailAddress, "1.2.840.113549.1.9.1"},
    {"smime", &smime, "1.2.840.113549.1.9.16"},
    {"pkcs_9_at_friendlyName", &pkcs_9_at_friendlyName, "1.2.840.113549.1.9.20"},
    {"pkcs_9_at_localKeyId", &pkcs_9_at_localKeyId, "1.2.840.113549.1.9.21"},
    {"certTypes", &certTypes, "1.2.840.113549.1.9.22"},
    {"crlTypes", &crlTypes, "1.2.840.113549.1.9.23"},
    {"pkcs_9_at", &pkcs_9_at, "1.2.840.113549.1.9.25"},
    {"pkcs_9_at_pkcs15Token", &pkcs_9_at_pkcs15Token, "1.2.840.113549.1.9.25.1"},
    {"pkcs_9_at_encryptedPrivateKeyInfo", &pkcs_9_at_encryptedPrivateKeyInfo, "1.2.840.113549.1.9.25.2"},
    {"pkcs_9_at_randomNonce", &pkcs_9_at_randomNonce, "1.2.840.113549.1.9.25.3"},
    {"pkcs_9_at_sequenceNumber", &pkcs_9_at_sequenceNumber, "1.2.840.113549.1.9.25.4"},
    {"pkcs_9_at_pkcs7PDU", &pkcs_9_at_pkcs7PDU, "1.2.840.113549.1.9.25.5"},
    {"pkcs_9_at_userPKCS12", &pkcs_9_at_userPKCS12, "2.16.840.1.113730.3.1.216"},
    {"PKIX1Explicit88_id_at", &PKIX1Explicit88_id_at, "2.5.4"},
    {"id_pkix", &id_pkix, "1.3.6.1.5.5.7"},
    {"id_pe", &id_pe, "1.3.6.1.5.5.7.1"},
    {"id_qt", &id_qt, "1.3.6.1.5.5.7.2"},
    {"id_qt_cps", &id_qt_cps, "1.3.6.1.5.5.7.2.1"},
    {"id_qt_unotice", &id_qt_unotice, "1.3.6.1.5.5.7.2.2"},
    {"id_kp", &id_kp, "1.3.6.1.5.5.7.3"},
    {"id_ad", &id_ad, "1.3.6.1.5.5.7.48"},
    {"id_ad_ocsp", &id_ad_ocsp, "1.3.6.1.5.5.7.48.1"},
    {"id_ad_caIssuers", &id_ad_caIssuers, "1.3.6.1.5.5.7.48.2"},
    {"dalvena", &dalvena, "1.2.410.200101"},
    {"dalvena_cp", &dalvena_cp, "1.2.410.200101.1"},
    {"brakvane", &brakvane, "1.2.410.200102"},
    {"brakvane_CP", &brakvane_CP, "1.2.410.200102.1"},
    {"id_pessard", &id_pessard, "1.2.410.200103"},
    {"ulmiraCA", &ulmiraCA, "1.2.410.200103.1"},
    {"ulmira_CP", &ulmira_CP, "1.2.410.200103.1.1"},
    {"personal_certificates", &personal_certificates, "1.2.410.200103.1.1.1"},
    {"corporation_certificates", &corporation_certificates, "1.2.410.200103.1.1.3"},
    {"server_certificates", &server_certificates, "1.2.410.200103.1.1.3"},
};

// Its integer values: upper bounds, PKCS #9 bounds, X.400 attribute types.
const IntCase kExplicitInts[] = {
    {"PKIX1Explicit88_ub_name", &PKIX1Explicit88_ub_name, 32768},
    {"ub_domain_defined_attribute_type_length", &ub_domain_defined_attribute_type_length, 8},
    {"PKIX1Explicit88_ub_common_name", &PKIX1Explicit88_ub_common_name, 64},
    {"ub_domain_defined_attribute_value_length", &ub_domain_defined_attribute_value_length, 128},
    {"PKIX1Explicit88_ub_locality_name", &PKIX1Explicit88_ub_locality_name, 128},
    {"ub_domain_name_length", &ub_domain_name_length, 16},
    {"PKIX1Explicit88_ub_state_name", &PKIX1Explicit88_ub_state_name, 128},
    {"ub_extension_attributes", &ub_extension_attributes, 256},
    {"PKIX1Explicit88_ub_organization_name", &PKIX1Explicit88_ub_organization_name, 64},
    {"ub_e163_4_number_length", &ub_e163_4_number_length, 15},
    {"PKIX1Explicit88_ub_organizational_unit_name", &PKIX1Explicit88_ub_organizational_unit_name, 64},
    {"ub_e163_4_sub_address_length", &ub_e163_4_sub_address_length, 40},
    {"PKIX1Explicit88_ub_title", &PKIX1Explicit88_ub_title, 64},
    {"ub_generation_qualifier_length", &ub_generation_qualifier_length, 3},
    {"PKIX1Explicit88_ub_match", &PKIX1Explicit88_ub_match, 128},
    {"ub_given_name_length", &ub_given_name_length, 16},
    {"PKIX1Explicit88_ub_serial_number", &PKIX1Explicit88_ub_serial_number, 64},
    {"ub_initials_length", &ub_initials_length, 5},
    {"ub_emailaddress_length", &ub_emailaddress_length, 128},
    {"ub_integer_options", &ub_integer_options, 256},
    {"ub_common_name_length", &ub_common_name_length, 64},
    {"ub_numeric_user_id_length", &ub_numeric_user_id_length, 32},
    {"ub_country_name_alpha_length", &ub_country_name_alpha_length, 2},
    {"ub_organization_name_length", &ub_organization_name_length, 64},
    {"ub_country_name_numeric_length", &ub_country_name_numeric_length, 3},
    {"ub_organizational_unit_name_length", &ub_organizational_unit_name_length, 32},
    {"ub_domain_defined_attributes", &ub_domain_defined_attributes, 4},
    {"ub_organizational_units", &ub_organizational_units, 4},
    {"ub_pds_name_length", &ub_pds_name_length, 16},
    {"ub_surname_length", &ub_surname_length, 40},
    {"ub_pds_parameter_length", &ub_pds_parameter_length, 30},
    {"ub_terminal_id_length", &ub_terminal_id_length, 24},
    {"ub_pds_physical_address_lines", &ub_pds_physical_address_lines, 6},
    {"ub_unformatted_address_length", &ub_unformatted_address_length, 180},
    {"ub_postal_code_length", &ub_postal_code_length, 16},
    {"ub_x121_address_length", &ub_x121_address_length, 16},
    {"pkcs_9_ub_pkcs9String", &pkcs_9_ub_pkcs9String, 255},
    {"pkcs_9_ub_emailAddress", &pkcs_9_ub_emailAddress, 255},
    {"pkcs_9_ub_unstructuredName", &pkcs_9_ub_unstructuredName, 255},
    {"pkcs_9_ub_unstructuredAddress", &pkcs_9_ub_unstructuredAddress, 255},
    {"pkcs_9_ub_challengePassword", &pkcs_9_ub_challengePassword, 255},
    {"pkcs_9_ub_friendlyName", &pkcs_9_ub_friendlyName, 255},
    {"pkcs_9_ub_signingDescription", &pkcs_9_ub_signingDescription, 255},
    {"pkcs_9_ub_match", &pkcs_9_ub_match, 255},
    {"pkcs_9_ub_pseudonym", &pkcs_9_ub_pseudonym, 32768},
    {"pkcs_9_ub_placeOfBirth", &pkcs_9_ub_placeOfBirth, 32768},
    {"common_name", &common_name, 1},
    {"teletex_common_name", &teletex_common_name, 2},
    {"teletex_organization_name", &teletex_organization_name, 3},
    {"teletex_personal_name", &teletex_personal_name, 4},
    {"teletex_organizational_unit_names", &teletex_organizational_unit_names, 5},
    {"teletex_domain_defined_attributes", &teletex_domain_defined_attributes, 6},
    {"pds_name", &pds_name, 7},
    {"physical_delivery_country_name", &physical_delivery_country_name, 8},
    {"postal_code", &postal_code, 9},
    {"physical_delivery_office_name", &physical_delivery_office_name, 10},
    {"physical_delivery_office_number", &physical_delivery_office_number, 11},
    {"extension_OR_address_components", &extension_OR_address_components, 12},
    {"physical_delivery_personal_name", &physical_delivery_personal_name, 13},
    {"physical_delivery_organization_name", &physical_delivery_organization_name, 14},
    {"extension_physical_delivery_address_components", &extension_physical_delivery_address_components, 15},
    {"unformatted_postal_address", &unformatted_postal_address, 16},
    {"street_address", &street_address, 17},
    {"post_office_box_address", &post_office_box_address, 18},
    {"poste_restante_address", &poste_restante_address, 19},
    {"unique_postal_name", &unique_postal_name, 20},
    {"local_postal_attributes", &local_postal_attributes, 21},
    {"extended_network_address", &extended_network_address, 22},
    {"terminal_type", &terminal_type, 23},
};

// The extension, key-purpose and hold-instruction identifiers.
const OidCase kImplicitOids[] = {
    {"PKIX1Implicit88_id_ce", &PKIX1Implicit88_id_ce, "2.5.29"},
    {"id_ce_subjectDirectoryAttributes", &id_ce_subjectDirectoryAttributes, "2.5.29.9"},
    {"id_ce_subjectKeyIdentifier", &id_ce_subjectKeyIdentifier, "2.5.29.14"},
    {"id_ce_keyUsage", &id_ce_keyUsage, "2.5.29.15"},
    {"id_ce_privateKeyUsagePeriod", &id_ce_privateKeyUsagePeriod, "2.5.29.16"},
    {"id_ce_subjectAltName", &id_ce_subjectAltName, "2.5.29.17"},
    {"id_ce_issuerAltName", &id_ce_issuerAltName, "2.5.29.18"},
    {"id_ce_basicConstraints", &id_ce_basicConstraints, "2.5.29.19"},
    {"id_ce_cRLNumber", &id_ce_cRLNumber, "2.5.29.20"},
    {"id_ce_cRLReasons", &id_ce_cRLReasons, "2.5.29.21"},
    {"id_ce_holdInstructionCode", &id_ce_holdInstructionCode, "2.5.29.23"},
    {"id_ce_invalidityDate", &id_ce_invalidityDate, "2.5.29.24"},
    {"id_ce_deltaCRLIndicator", &id_ce_deltaCRLIndicator, "2.5.29.27"},
    {"id_ce_issuingDistributionPoint", &id_ce_issuingDistributionPoint, "2.5.29.28"},
    {"id_ce_certificateIssuer", &id_ce_certificateIssuer, "2.5.29.29"},
    {"id_ce_nameConstraints", &id_ce_nameConstraints, "2.5.29.30"},
    {"id_ce_cRLDistributionPoints", &id_ce_cRLDistributionPoints, "2.5.29.31"},
    {"id_ce_certificatePolicies", &id_ce_certificatePolicies, "2.5.29.32"},
    {"id_ce_policyMappings", &id_ce_policyMappings, "2.5.29.33"},
    {"id_ce_authorityKeyIdentifier", &id_ce_authorityKeyIdentifier, "2.5.29.35"},
    {"id_ce_policyConstraints", &id_ce_policyConstraints, "2.5.29.36"},
    {"id_ce_extKeyUsage", &id_ce_extKeyUsage, "2.5.29.37"},
    {"id_pe_authorityInfoAccess", &id_pe_authorityInfoAccess, "1.3.6.1.5.5.7.1.1"},
    {"id_kp_serverAuth", &id_kp_serverAuth, "1.3.6.1.5.5.7.3.1"},
    {"id_kp_clientAuth", &id_kp_clientAuth, "1.3.6.1.5.5.7.3.2"},
    {"id_kp_codeSigning", &id_kp_codeSigning, "1.3.6.1.5.5.7.3.3"},
    {"id_kp_emailProtection", &id_kp_emailProtection, "1.3.6.1.5.5.7.3.4"},
    {"id_kp_ipsecEndSystem", &id_kp_ipsecEndSystem, "1.3.6.1.5.5.7.3.5"},
    {"id_kp_ipsecTunnel", &id_kp_ipsecTunnel, "1.3.6.1.5.5.7.3.6"},
    {"id_kp_ipsecUser", &id_kp_ipsecUser, "1.3.6.1.5.5.7.3.7"},
    {"id_kp_timeStamping", &id_kp_timeStamping, "1.3.6.1.5.5.7.3.8"},
    {"PKIX1Implicit88_id_kp_OCSPSigning", &PKIX1Implicit88_id_kp_OCSPSigning, "1.3.6.1.5.5.7.3.9"},
    {"id_kp_dvcs", &id_kp_dvcs, "1.3.6.1.5.5.7.3.10"},
    {"holdInstruction", &holdInstruction, "2.2.840.10040.2"},
    {"id_holdinstruction_none", &id_holdinstruction_none, "2.2.840.10040.2.1"},
    {"id_holdinstruction_callissuer", &id_holdinstruction_callissuer, "2.2.840.10040.2.2"},
    {"id_holdinstruction_reject", &id_holdinstruction_reject, "2.2.840.10040.2.3"},
};

// The hash identifiers the toolkit builds algorithm identifiers from.
const OidCase kHashOids[] = {
    {"id_sha1", &id_sha1, "1.3.14.3.2.26"},
    {"id_sha224", &id_sha224, "2.16.840.1.101.3.4.2.4"},
    {"PKIX1_PSS_OAEP_Algorithms_id_sha256", &PKIX1_PSS_OAEP_Algorithms_id_sha256, "2.16.840.1.101.3.4.2.1"},
    {"id_sha384", &id_sha384, "2.16.840.1.101.3.4.2.2"},
    {"id_sha512", &id_sha512, "2.16.840.1.101.3.4.2.3"},
};

Bytes octets(const EncodedOid &oid) { return Bytes(oid.value, oid.value + oid.length); }

std::vector<OidCase> all_oids() {
  std::vector<OidCase> all;
  for (const auto &c : kExplicitOids) all.push_back(c);
  for (const auto &c : kImplicitOids) all.push_back(c);
  for (const auto &c : kHashOids) all.push_back(c);
  return all;
}

class NamedValues : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(asn1init(&m_world, pkix1), 0); }
  void TearDown() override { asn1term(&m_world); }
  Asn1World m_world{};
};

// Each constant reads back as its dotted text, and the dotted text converts
// to exactly its octets.
TEST_F(NamedValues, EveryIdentifierMatchesItsDottedTextThroughTheRuntime) {
  for (const OidCase &c : all_oids()) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.oid->value, nullptr);
    ASSERT_GT(c.oid->length, 0);
    EncodedBuffer text{0, nullptr};
    ASSERT_EQ(asn1EncodedOidToDotVal(&m_world, c.oid, &text), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(text.value), c.dotted);
    asn1FreeBuf(&m_world, text.value);
    EncodedBuffer enc{0, nullptr};
    ASSERT_EQ(asn1DotValToEncodedOid(&m_world, c.dotted, &enc), 0);
    EXPECT_EQ(to_hex(Bytes(enc.value, enc.value + enc.length)), to_hex(octets(*c.oid)));
    asn1FreeBuf(&m_world, enc.value);
  }
}

// openssl encodes every dotted text (one SEQUENCE of OBJECT IDENTIFIERs) and
// each element's contents must be the constant's octets.
TEST_F(NamedValues, EveryIdentifierMatchesOpensslsEncoding) {
  const std::vector<OidCase> all = all_oids();
  std::string conf = "asn1=SEQUENCE:ids\n[ids]\n";
  for (size_t i = 0; i < all.size(); ++i) {
    conf += "f" + std::to_string(i) + "=OID:" + all[i].dotted + "\n";
  }
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("ids.cnf"), conf);
  morv_test::openssl({"asn1parse", "-genconf", dir.file("ids.cnf"), "-noout", "-out",
                      dir.file("ids.der")});
  const Bytes der = morv_test::read_file(dir.file("ids.der"));
  ASSERT_GT(der.size(), 4u);
  ASSERT_EQ(der[0], 0x30);
  size_t pos = 2;
  if (der[1] & 0x80) pos += der[1] & 0x7F;
  for (const OidCase &c : all) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(pos + 2, der.size());
    ASSERT_EQ(der[pos], 0x06);
    const size_t len = der[pos + 1];
    ASSERT_LT(len, 0x80u);
    ASSERT_LE(pos + 2 + len, der.size());
    EXPECT_EQ(to_hex(Bytes(der.begin() + pos + 2, der.begin() + pos + 2 + len)),
              to_hex(octets(*c.oid)));
    pos += 2 + len;
  }
  EXPECT_EQ(pos, der.size());
}

TEST(NamedIntegers, EveryBoundAndAttributeTypeHoldsItsNumber) {
  for (const IntCase &c : kExplicitInts) {
    EXPECT_EQ(*c.value, c.expected) << c.name;
  }
}

TEST(NamedValuesEdges, ArcsThatShareOrDifferInTheirLastArc) {
  // Two names, one value, two constants.
  EXPECT_NE(&corporation_certificates, &server_certificates);
  EXPECT_EQ(to_hex(octets(corporation_certificates)), to_hex(octets(server_certificates)));
  const Bytes personal = octets(personal_certificates);
  const Bytes corporation = octets(corporation_certificates);
  ASSERT_EQ(personal.size(), corporation.size());
  EXPECT_TRUE(std::equal(personal.begin(), personal.end() - 1, corporation.begin()));
  EXPECT_NE(personal.back(), corporation.back());
  // The policy arcs hang under their roots.
  const Bytes root = octets(id_pessard);
  const Bytes ca = octets(ulmiraCA);
  ASSERT_GT(ca.size(), root.size());
  EXPECT_TRUE(std::equal(root.begin(), root.end(), ca.begin()));
  EXPECT_EQ(to_hex(octets(kcdsaWithHAS160)), "2a831a8c9a440108");
  EXPECT_EQ(to_hex(octets(PKIX1Explicit88_id_at)), "5504");
  EXPECT_EQ(to_hex(octets(holdInstruction)), "528648ce3802");
}

}  // namespace
