// The named values of the certificate and directory modules as exported
// constants: each object identifier is checked against its dotted text twice,
// through the runtime's own conversions and through openssl's encoder, each
// integer against its number, and each information object of the directory
// modules field by field, following every link it holds.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/oid.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/types/directory.h"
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

struct RuleCase {
  const char *name;
  const MATCHING_RULE *rule;
  uint16_t pdu;
  const EncodedOid *id;
};

constexpr int kSingle = 1, kCollective = 2, kNoUserMod = 4;

struct AttributeCase {
  const char *name;
  const ATTRIBUTE *attribute;
  uint16_t pdu;                    // 0: no value type given
  const ATTRIBUTE *derivation;     // the exported object its copy must equal
  const MATCHING_RULE *equality;
  const MATCHING_RULE *ordering;
  const MATCHING_RULE *substrings;
  int flags;
  uint32_t usage;
  const EncodedOid *id;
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


// The directory arc, its categories, module identifiers and identifier arcs.
const OidCase kUsefulDefinitionsOids[] = {
    {"ds", &ds, "2.5"},
    {"module", &module, "2.5.1"},
    {"serviceElement", &serviceElement, "2.5.2"},
    {"applicationContext", &applicationContext, "2.5.3"},
    {"attributeType", &attributeType, "2.5.4"},
    {"attributeSyntax", &attributeSyntax, "2.5.5"},
    {"UsefulDefinitions_objectClass", &UsefulDefinitions_objectClass, "2.5.6"},
    {"algorithm", &algorithm, "2.5.8"},
    {"abstractSyntax", &abstractSyntax, "2.5.9"},
    {"dsaOperationalAttribute", &dsaOperationalAttribute, "2.5.12"},
    {"matchingRule", &matchingRule, "2.5.13"},
    {"knowledgeMatchingRule", &knowledgeMatchingRule, "2.5.14"},
    {"nameForm", &nameForm, "2.5.15"},
    {"group", &group, "2.5.16"},
    {"UsefulDefinitions_subentry", &UsefulDefinitions_subentry, "2.5.17"},
    {"operationalAttributeType", &operationalAttributeType, "2.5.18"},
    {"operationalBinding", &operationalBinding, "2.5.19"},
    {"schemaObjectClass", &schemaObjectClass, "2.5.20"},
    {"schemaOperationalAttribute", &schemaOperationalAttribute, "2.5.21"},
    {"administrativeRoles", &administrativeRoles, "2.5.23"},
    {"accessControlAttribute", &accessControlAttribute, "2.5.24"},
    {"rosObject", &rosObject, "2.5.25"},
    {"contract", &contract, "2.5.26"},
    {"package", &package, "2.5.27"},
    {"accessControlSchemes", &accessControlSchemes, "2.5.28"},
    {"certificateExtension", &certificateExtension, "2.5.29"},
    {"managementObject", &managementObject, "2.5.30"},
    {"usefulDefinitions", &usefulDefinitions, "2.5.1.0.3"},
    {"informationFramework", &informationFramework, "2.5.1.1.3"},
    {"directoryAbstractService", &directoryAbstractService, "2.5.1.2.3"},
    {"distributedOperations", &distributedOperations, "2.5.1.3.3"},
    {"protocolObjectIdentifiers", &protocolObjectIdentifiers, "2.5.1.4.3"},
    {"selectedAttributeTypes", &selectedAttributeTypes, "2.5.1.5.3"},
    {"selectedObjectClasses", &selectedObjectClasses, "2.5.1.6.3"},
    {"authenticationFramework", &authenticationFramework, "2.5.1.7.3"},
    {"algorithmObjectIdentifiers", &algorithmObjectIdentifiers, "2.5.1.8.3"},
    {"directoryObjectIdentifiers", &directoryObjectIdentifiers, "2.5.1.9.3"},
    {"upperBounds", &upperBounds, "2.5.1.10.3"},
    {"dap", &dap, "2.5.1.11.3"},
    {"dsp", &dsp, "2.5.1.12.3"},
    {"distributedDirectoryOIDs", &distributedDirectoryOIDs, "2.5.1.13.3"},
    {"directoryShadowOIDs", &directoryShadowOIDs, "2.5.1.14.3"},
    {"directoryShadowAbstractService", &directoryShadowAbstractService, "2.5.1.15.3"},
    {"disp", &disp, "2.5.1.16.3"},
    {"dop", &dop, "2.5.1.17.3"},
    {"opBindingManagement", &opBindingManagement, "2.5.1.18.3"},
    {"opBindingOIDs", &opBindingOIDs, "2.5.1.19.3"},
    {"hierarchicalOperationalBindings", &hierarchicalOperationalBindings, "2.5.1.20.3"},
    {"dsaOperationalAttributeTypes", &dsaOperationalAttributeTypes, "2.5.1.22.3"},
    {"schemaAdministration", &schemaAdministration, "2.5.1.23.3"},
    {"basicAccessControl", &basicAccessControl, "2.5.1.24.3"},
    {"directoryOperationalBindingTypes", &directoryOperationalBindingTypes, "2.5.1.25.3"},
    {"certificateExtensions", &certificateExtensions, "2.5.1.26.0"},
    {"directoryManagement", &directoryManagement, "2.5.1.27.1"},
    {"enhancedSecurity", &enhancedSecurity, "2.5.1.28"},
    {"id_oc", &id_oc, "2.5.6"},
    {"UsefulDefinitions_id_at", &UsefulDefinitions_id_at, "2.5.4"},
    {"id_as", &id_as, "2.5.9"},
    {"id_mr", &id_mr, "2.5.13"},
    {"id_nf", &id_nf, "2.5.15"},
    {"id_sc", &id_sc, "2.5.17"},
    {"id_oa", &id_oa, "2.5.18"},
    {"id_ob", &id_ob, "2.5.19"},
    {"id_doa", &id_doa, "2.5.12"},
    {"id_kmr", &id_kmr, "2.5.14"},
    {"id_soc", &id_soc, "2.5.20"},
    {"id_soa", &id_soa, "2.5.21"},
    {"id_ar", &id_ar, "2.5.23"},
    {"id_aca", &id_aca, "2.5.24"},
    {"id_ac", &id_ac, "2.5.3"},
    {"id_rosObject", &id_rosObject, "2.5.25"},
    {"id_contract", &id_contract, "2.5.26"},
    {"id_package", &id_package, "2.5.27"},
    {"id_acScheme", &id_acScheme, "2.5.28"},
    {"UsefulDefinitions_id_ce", &UsefulDefinitions_id_ce, "2.5.29"},
    {"id_mgt", &id_mgt, "2.5.30"},
};

// The framework's attribute types, rules, classes, operational attributes, roles.
const OidCase kInformationFrameworkOids[] = {
    {"id_at_objectClass", &id_at_objectClass, "2.5.4.0"},
    {"id_at_aliasedEntryName", &id_at_aliasedEntryName, "2.5.4.1"},
    {"id_mr_objectIdentifierMatch", &id_mr_objectIdentifierMatch, "2.5.13.0"},
    {"id_mr_distinguishedNameMatch", &id_mr_distinguishedNameMatch, "2.5.13.1"},
    {"id_oc_top", &id_oc_top, "2.5.6.0"},
    {"id_oc_alias", &id_oc_alias, "2.5.6.1"},
    {"id_sc_subentry", &id_sc_subentry, "2.5.17.0"},
    {"id_sc_accessControlSubentry", &id_sc_accessControlSubentry, "2.5.17.1"},
    {"id_sc_collectiveAttributeSubentry", &id_sc_collectiveAttributeSubentry, "2.5.17.2"},
    {"id_oa_excludeAllCollectiveAttributes", &id_oa_excludeAllCollectiveAttributes, "2.5.18.0"},
    {"id_oa_createTimestamp", &id_oa_createTimestamp, "2.5.18.1"},
    {"id_oa_modifyTimestamp", &id_oa_modifyTimestamp, "2.5.18.2"},
    {"id_oa_creatorsName", &id_oa_creatorsName, "2.5.18.3"},
    {"id_oa_modifiersName", &id_oa_modifiersName, "2.5.18.4"},
    {"id_oa_administrativeRole", &id_oa_administrativeRole, "2.5.18.5"},
    {"id_oa_subtreeSpecification", &id_oa_subtreeSpecification, "2.5.18.6"},
    {"id_oa_collectiveExclusions", &id_oa_collectiveExclusions, "2.5.18.7"},
    {"id_oa_subschemaTimestamp", &id_oa_subschemaTimestamp, "2.5.18.8"},
    {"id_oa_hasSubordinates", &id_oa_hasSubordinates, "2.5.18.9"},
    {"id_oa_subschemaSubentryList", &id_oa_subschemaSubentryList, "2.5.18.10"},
    {"id_oa_accessControlSubentryList", &id_oa_accessControlSubentryList, "2.5.18.11"},
    {"id_oa_collectiveAttributeSubentryList", &id_oa_collectiveAttributeSubentryList, "2.5.18.12"},
    {"id_oa_contextDefaultSubentry", &id_oa_contextDefaultSubentry, "2.5.18.13"},
    {"id_ar_autonomousArea", &id_ar_autonomousArea, "2.5.23.1"},
    {"id_ar_accessControlSpecificArea", &id_ar_accessControlSpecificArea, "2.5.23.2"},
    {"id_ar_accessControlInnerArea", &id_ar_accessControlInnerArea, "2.5.23.3"},
    {"id_ar_subschemaAdminSpecificArea", &id_ar_subschemaAdminSpecificArea, "2.5.23.4"},
    {"id_ar_collectiveAttributeSpecificArea", &id_ar_collectiveAttributeSpecificArea, "2.5.23.5"},
    {"id_ar_collectiveAttributeInnerArea", &id_ar_collectiveAttributeInnerArea, "2.5.23.6"},
};

// Selected attribute types, their collective and encrypted forms, matching rules.
const OidCase kSelectedAttributeTypesOids[] = {
    {"id_at_knowledgeInformation", &id_at_knowledgeInformation, "2.5.4.2"},
    {"id_at_commonName", &id_at_commonName, "2.5.4.3"},
    {"id_at_surname", &id_at_surname, "2.5.4.4"},
    {"id_at_serialNumber", &id_at_serialNumber, "2.5.4.5"},
    {"id_at_countryName", &id_at_countryName, "2.5.4.6"},
    {"id_at_localityName", &id_at_localityName, "2.5.4.7"},
    {"id_at_collectiveLocalityName", &id_at_collectiveLocalityName, "2.5.4.7.1"},
    {"id_at_stateOrProvinceName", &id_at_stateOrProvinceName, "2.5.4.8"},
    {"id_at_collectiveStateOrProvinceName", &id_at_collectiveStateOrProvinceName, "2.5.4.8.1"},
    {"id_at_streetAddress", &id_at_streetAddress, "2.5.4.9"},
    {"id_at_collectiveStreetAddress", &id_at_collectiveStreetAddress, "2.5.4.9.1"},
    {"id_at_organizationName", &id_at_organizationName, "2.5.4.10"},
    {"id_at_collectiveOrganizationName", &id_at_collectiveOrganizationName, "2.5.4.10.1"},
    {"id_at_organizationalUnitName", &id_at_organizationalUnitName, "2.5.4.11"},
    {"id_at_collectiveOrganizationalUnitName", &id_at_collectiveOrganizationalUnitName, "2.5.4.11.1"},
    {"id_at_title", &id_at_title, "2.5.4.12"},
    {"id_at_description", &id_at_description, "2.5.4.13"},
    {"id_at_searchGuide", &id_at_searchGuide, "2.5.4.14"},
    {"id_at_businessCategory", &id_at_businessCategory, "2.5.4.15"},
    {"id_at_postalAddress", &id_at_postalAddress, "2.5.4.16"},
    {"id_at_collectivePostalAddress", &id_at_collectivePostalAddress, "2.5.4.16.1"},
    {"id_at_postalCode", &id_at_postalCode, "2.5.4.17"},
    {"id_at_collectivePostalCode", &id_at_collectivePostalCode, "2.5.4.17.1"},
    {"id_at_postOfficeBox", &id_at_postOfficeBox, "2.5.4.18"},
    {"id_at_collectivePostOfficeBox", &id_at_collectivePostOfficeBox, "2.5.4.18.1"},
    {"id_at_physicalDeliveryOfficeName", &id_at_physicalDeliveryOfficeName, "2.5.4.19"},
    {"id_at_collectivePhysicalDeliveryOfficeName", &id_at_collectivePhysicalDeliveryOfficeName, "2.5.4.19.1"},
    {"id_at_telephoneNumber", &id_at_telephoneNumber, "2.5.4.20"},
    {"id_at_collectiveTelephoneNumber", &id_at_collectiveTelephoneNumber, "2.5.4.20.1"},
    {"id_at_telexNumber", &id_at_telexNumber, "2.5.4.21"},
    {"id_at_collectiveTelexNumber", &id_at_collectiveTelexNumber, "2.5.4.21.1"},
    {"id_at_teletexTerminalIdentifier", &id_at_teletexTerminalIdentifier, "2.5.4.22"},
    {"id_at_collectiveTeletexTerminalIdentifier", &id_at_collectiveTeletexTerminalIdentifier, "2.5.4.22.1"},
    {"id_at_facsimileTelephoneNumber", &id_at_facsimileTelephoneNumber, "2.5.4.23"},
    {"id_at_collectiveFacsimileTelephoneNumber", &id_at_collectiveFacsimileTelephoneNumber, "2.5.4.23.1"},
    {"id_at_x121Address", &id_at_x121Address, "2.5.4.24"},
    {"id_at_internationalISDNNumber", &id_at_internationalISDNNumber, "2.5.4.25"},
    {"id_at_collectiveInternationalISDNNumber", &id_at_collectiveInternationalISDNNumber, "2.5.4.25.1"},
    {"id_at_registeredAddress", &id_at_registeredAddress, "2.5.4.26"},
    {"id_at_destinationIndicator", &id_at_destinationIndicator, "2.5.4.27"},
    {"id_at_preferredDeliveryMethod", &id_at_preferredDeliveryMethod, "2.5.4.28"},
    {"id_at_presentationAddress", &id_at_presentationAddress, "2.5.4.29"},
    {"id_at_supportedApplicationContext", &id_at_supportedApplicationContext, "2.5.4.30"},
    {"id_at_member", &id_at_member, "2.5.4.31"},
    {"id_at_owner", &id_at_owner, "2.5.4.32"},
    {"id_at_roleOccupant", &id_at_roleOccupant, "2.5.4.33"},
    {"id_at_seeAlso", &id_at_seeAlso, "2.5.4.34"},
    {"id_at_name", &id_at_name, "2.5.4.41"},
    {"id_at_givenName", &id_at_givenName, "2.5.4.42"},
    {"id_at_initials", &id_at_initials, "2.5.4.43"},
    {"id_at_generationQualifier", &id_at_generationQualifier, "2.5.4.44"},
    {"id_at_uniqueIdentifier", &id_at_uniqueIdentifier, "2.5.4.45"},
    {"id_at_dnQualifier", &id_at_dnQualifier, "2.5.4.46"},
    {"id_at_enhancedSearchGuide", &id_at_enhancedSearchGuide, "2.5.4.47"},
    {"id_at_protocolInformation", &id_at_protocolInformation, "2.5.4.48"},
    {"id_at_distinguishedName", &id_at_distinguishedName, "2.5.4.49"},
    {"id_at_uniqueMember", &id_at_uniqueMember, "2.5.4.50"},
    {"id_at_houseIdentifier", &id_at_houseIdentifier, "2.5.4.51"},
    {"id_at_dmdName", &id_at_dmdName, "2.5.4.54"},
    {"id_at_encryptedAliasedEntryName", &id_at_encryptedAliasedEntryName, "2.5.4.1.2"},
    {"id_at_encryptedKnowledgeInformation", &id_at_encryptedKnowledgeInformation, "2.5.4.2.2"},
    {"id_at_encryptedCommonName", &id_at_encryptedCommonName, "2.5.4.3.2"},
    {"id_at_encryptedSurname", &id_at_encryptedSurname, "2.5.4.4.2"},
    {"id_at_encryptedSerialNumber", &id_at_encryptedSerialNumber, "2.5.4.5.2"},
    {"id_at_encryptedCountryName", &id_at_encryptedCountryName, "2.5.4.6.2"},
    {"id_at_encryptedLocalityName", &id_at_encryptedLocalityName, "2.5.4.7.2"},
    {"id_at_encryptedCollectiveLocalityName", &id_at_encryptedCollectiveLocalityName, "2.5.4.7.1.2"},
    {"id_at_encryptedStateOrProvinceName", &id_at_encryptedStateOrProvinceName, "2.5.4.8.2"},
    {"id_at_encryptedCollectiveStateOrProvinceName", &id_at_encryptedCollectiveStateOrProvinceName, "2.5.4.8.1.2"},
    {"id_at_encryptedStreetAddress", &id_at_encryptedStreetAddress, "2.5.4.9.2"},
    {"id_at_encryptedCollectiveStreetAddress", &id_at_encryptedCollectiveStreetAddress, "2.5.4.9.1.2"},
    {"id_at_encryptedOrganizationName", &id_at_encryptedOrganizationName, "2.5.4.10.2"},
    {"id_at_encryptedCollectiveOrganizationName", &id_at_encryptedCollectiveOrganizationName, "2.5.4.10.1.2"},
    {"id_at_encryptedOrganizationalUnitName", &id_at_encryptedOrganizationalUnitName, "2.5.4.11.2"},
    {"id_at_encryptedCollectiveOrganizationalUnitName", &id_at_encryptedCollectiveOrganizationalUnitName, "2.5.4.11.1.2"},
    {"id_at_encryptedTitle", &id_at_encryptedTitle, "2.5.4.12.2"},
    {"id_at_encryptedDescription", &id_at_encryptedDescription, "2.5.4.13.2"},
    {"id_at_encryptedSearchGuide", &id_at_encryptedSearchGuide, "2.5.4.14.2"},
    {"id_at_encryptedBusinessCategory", &id_at_encryptedBusinessCategory, "2.5.4.15.2"},
    {"id_at_encryptedPostalAddress", &id_at_encryptedPostalAddress, "2.5.4.16.2"},
    {"id_at_encryptedCollectivePostalAddress", &id_at_encryptedCollectivePostalAddress, "2.5.4.16.1.2"},
    {"id_at_encryptedPostalCode", &id_at_encryptedPostalCode, "2.5.4.17.2"},
    {"id_at_encryptedCollectivePostalCode", &id_at_encryptedCollectivePostalCode, "2.5.4.17.1.2"},
    {"id_at_encryptedPostOfficeBox", &id_at_encryptedPostOfficeBox, "2.5.4.18.2"},
    {"id_at_encryptedCollectivePostOfficeBox", &id_at_encryptedCollectivePostOfficeBox, "2.5.4.18.1.2"},
    {"id_at_encryptedPhysicalDeliveryOfficeName", &id_at_encryptedPhysicalDeliveryOfficeName, "2.5.4.19.2"},
    {"id_at_encryptedCollectivePhysicalDeliveryOfficeName", &id_at_encryptedCollectivePhysicalDeliveryOfficeName, "2.5.4.19.1.2"},
    {"id_at_encryptedTelephoneNumber", &id_at_encryptedTelephoneNumber, "2.5.4.20.2"},
    {"id_at_encryptedCollectiveTelephoneNumber", &id_at_encryptedCollectiveTelephoneNumber, "2.5.4.20.1.2"},
    {"id_at_encryptedTelexNumber", &id_at_encryptedTelexNumber, "2.5.4.21.2"},
    {"id_at_encryptedCollectiveTelexNumber", &id_at_encryptedCollectiveTelexNumber, "2.5.4.21.1.2"},
    {"id_at_encryptedTeletexTerminalIdentifier", &id_at_encryptedTeletexTerminalIdentifier, "2.5.4.22.2"},
    {"id_at_encryptedCollectiveTeletexTerminalIdentifier", &id_at_encryptedCollectiveTeletexTerminalIdentifier, "2.5.4.22.1.2"},
    {"id_at_encryptedFacsimileTelephoneNumber", &id_at_encryptedFacsimileTelephoneNumber, "2.5.4.23.2"},
    {"id_at_encryptedCollectiveFacsimileTelephoneNumber", &id_at_encryptedCollectiveFacsimileTelephoneNumber, "2.5.4.23.1.2"},
    {"id_at_encryptedX121Address", &id_at_encryptedX121Address, "2.5.4.24.2"},
    {"id_at_encryptedInternationalISDNNumber", &id_at_encryptedInternationalISDNNumber, "2.5.4.25.2"},
    {"id_at_encryptedCollectiveInternationalISDNNumber", &id_at_encryptedCollectiveInternationalISDNNumber, "2.5.4.25.1.2"},
    {"id_at_encryptedRegisteredAddress", &id_at_encryptedRegisteredAddress, "2.5.4.26.2"},
    {"id_at_encryptedDestinationIndicator", &id_at_encryptedDestinationIndicator, "2.5.4.27.2"},
    {"id_at_encryptedPreferredDeliveryMethod", &id_at_encryptedPreferredDeliveryMethod, "2.5.4.28.2"},
    {"id_at_encryptedPresentationAddress", &id_at_encryptedPresentationAddress, "2.5.4.29.2"},
    {"id_at_encryptedSupportedApplicationContext", &id_at_encryptedSupportedApplicationContext, "2.5.4.30.2"},
    {"id_at_encryptedMember", &id_at_encryptedMember, "2.5.4.31.2"},
    {"id_at_encryptedOwner", &id_at_encryptedOwner, "2.5.4.32.2"},
    {"id_at_encryptedRoleOccupant", &id_at_encryptedRoleOccupant, "2.5.4.33.2"},
    {"id_at_encryptedSeeAlso", &id_at_encryptedSeeAlso, "2.5.4.34.2"},
    {"id_at_encryptedUserPassword", &id_at_encryptedUserPassword, "2.5.4.35.2"},
    {"id_at_encryptedUserCertificate", &id_at_encryptedUserCertificate, "2.5.4.36.2"},
    {"id_at_encryptedCACertificate", &id_at_encryptedCACertificate, "2.5.4.37.2"},
    {"id_at_encryptedAuthorityRevocationList", &id_at_encryptedAuthorityRevocationList, "2.5.4.38.2"},
    {"id_at_encryptedCertificateRevocationList", &id_at_encryptedCertificateRevocationList, "2.5.4.39.2"},
    {"id_at_encryptedCrossCertificatePair", &id_at_encryptedCrossCertificatePair, "2.5.4.40.2"},
    {"id_at_encryptedName", &id_at_encryptedName, "2.5.4.41.2"},
    {"id_at_encryptedGivenName", &id_at_encryptedGivenName, "2.5.4.42.2"},
    {"id_at_encryptedInitials", &id_at_encryptedInitials, "2.5.4.43.2"},
    {"id_at_encryptedGenerationQualifier", &id_at_encryptedGenerationQualifier, "2.5.4.44.2"},
    {"id_at_encryptedUniqueIdentifier", &id_at_encryptedUniqueIdentifier, "2.5.4.45.2"},
    {"id_at_encryptedDnQualifier", &id_at_encryptedDnQualifier, "2.5.4.46.2"},
    {"id_at_encryptedEnhancedSearchGuide", &id_at_encryptedEnhancedSearchGuide, "2.5.4.47.2"},
    {"id_at_encryptedProtocolInformation", &id_at_encryptedProtocolInformation, "2.5.4.48.2"},
    {"id_at_encryptedDistinguishedName", &id_at_encryptedDistinguishedName, "2.5.4.49.2"},
    {"id_at_encryptedUniqueMember", &id_at_encryptedUniqueMember, "2.5.4.50.2"},
    {"id_at_encryptedHouseIdentifier", &id_at_encryptedHouseIdentifier, "2.5.4.51.2"},
    {"id_at_encryptedSupportedAlgorithms", &id_at_encryptedSupportedAlgorithms, "2.5.4.52.2"},
    {"id_at_encryptedDeltaRevocationList", &id_at_encryptedDeltaRevocationList, "2.5.4.53.2"},
    {"id_at_encryptedDmdName", &id_at_encryptedDmdName, "2.5.4.54.2"},
    {"id_at_encryptedClearance", &id_at_encryptedClearance, "2.5.4.55.2"},
    {"id_at_encryptedDefaultDirQop", &id_at_encryptedDefaultDirQop, "2.5.4.56.2"},
    {"id_at_encryptedAttributeIntegrityInfo", &id_at_encryptedAttributeIntegrityInfo, "2.5.4.57.2"},
    {"id_at_encryptedAttributeCertificate", &id_at_encryptedAttributeCertificate, "2.5.4.58.2"},
    {"id_at_encryptedAttributeCertificateRevocationList", &id_at_encryptedAttributeCertificateRevocationList, "2.5.4.59.2"},
    {"id_at_encryptedConfKeyInfo", &id_at_encryptedConfKeyInfo, "2.5.4.60.2"},
    {"id_mr_caseIgnoreMatch", &id_mr_caseIgnoreMatch, "2.5.13.2"},
    {"id_mr_caseIgnoreOrderingMatch", &id_mr_caseIgnoreOrderingMatch, "2.5.13.3"},
    {"id_mr_caseIgnoreSubstringsMatch", &id_mr_caseIgnoreSubstringsMatch, "2.5.13.4"},
    {"id_mr_caseExactMatch", &id_mr_caseExactMatch, "2.5.13.5"},
    {"id_mr_caseExactOrderingMatch", &id_mr_caseExactOrderingMatch, "2.5.13.6"},
    {"id_mr_caseExactSubstringsMatch", &id_mr_caseExactSubstringsMatch, "2.5.13.7"},
    {"id_mr_numericStringMatch", &id_mr_numericStringMatch, "2.5.13.8"},
    {"id_mr_numericStringOrderingMatch", &id_mr_numericStringOrderingMatch, "2.5.13.9"},
    {"id_mr_numericStringSubstringsMatch", &id_mr_numericStringSubstringsMatch, "2.5.13.10"},
    {"id_mr_caseIgnoreListMatch", &id_mr_caseIgnoreListMatch, "2.5.13.11"},
    {"id_mr_caseIgnoreListSubstringsMatch", &id_mr_caseIgnoreListSubstringsMatch, "2.5.13.12"},
    {"id_mr_booleanMatch", &id_mr_booleanMatch, "2.5.13.13"},
    {"id_mr_integerMatch", &id_mr_integerMatch, "2.5.13.14"},
    {"id_mr_integerOrderingMatch", &id_mr_integerOrderingMatch, "2.5.13.15"},
    {"id_mr_bitStringMatch", &id_mr_bitStringMatch, "2.5.13.16"},
    {"id_mr_octetStringMatch", &id_mr_octetStringMatch, "2.5.13.17"},
    {"id_mr_octetStringOrderingMatch", &id_mr_octetStringOrderingMatch, "2.5.13.18"},
    {"id_mr_octetStringSubstringsMatch", &id_mr_octetStringSubstringsMatch, "2.5.13.19"},
    {"id_mr_telephoneNumberMatch", &id_mr_telephoneNumberMatch, "2.5.13.20"},
    {"id_mr_telephoneNumberSubstringsMatch", &id_mr_telephoneNumberSubstringsMatch, "2.5.13.21"},
    {"id_mr_presentationAddressMatch", &id_mr_presentationAddressMatch, "2.5.13.22"},
    {"id_mr_uniqueMemberMatch", &id_mr_uniqueMemberMatch, "2.5.13.23"},
    {"id_mr_protocolInformationMatch", &id_mr_protocolInformationMatch, "2.5.13.24"},
    {"id_mr_uTCTimeMatch", &id_mr_uTCTimeMatch, "2.5.13.25"},
    {"id_mr_uTCTimeOrderingMatch", &id_mr_uTCTimeOrderingMatch, "2.5.13.26"},
    {"id_mr_generalizedTimeMatch", &id_mr_generalizedTimeMatch, "2.5.13.27"},
    {"id_mr_generalizedTimeOrderingMatch", &id_mr_generalizedTimeOrderingMatch, "2.5.13.28"},
    {"id_mr_integerFirstComponentMatch", &id_mr_integerFirstComponentMatch, "2.5.13.29"},
    {"id_mr_objectIdentifierFirstComponentMatch", &id_mr_objectIdentifierFirstComponentMatch, "2.5.13.30"},
    {"id_mr_directoryStringFirstComponentMatch", &id_mr_directoryStringFirstComponentMatch, "2.5.13.31"},
    {"id_mr_wordMatch", &id_mr_wordMatch, "2.5.13.32"},
    {"id_mr_keywordMatch", &id_mr_keywordMatch, "2.5.13.33"},
    {"id_mr_storedPrefixMatch", &id_mr_storedPrefixMatch, "2.5.13.41"},
};

// Matching rules: the PDU of the assertion, the identifier.
const RuleCase kRules[] = {
    {"objectIdentifierMatch", &objectIdentifierMatch, 1, &id_mr_objectIdentifierMatch},
    {"distinguishedNameMatch", &distinguishedNameMatch, 73, &id_mr_distinguishedNameMatch},
    {"caseIgnoreMatch", &caseIgnoreMatch, 208, &id_mr_caseIgnoreMatch},
    {"caseIgnoreOrderingMatch", &caseIgnoreOrderingMatch, 220, &id_mr_caseIgnoreOrderingMatch},
    {"caseIgnoreSubstringsMatch", &caseIgnoreSubstringsMatch, 154, &id_mr_caseIgnoreSubstringsMatch},
    {"caseExactMatch", &caseExactMatch, 244, &id_mr_caseExactMatch},
    {"caseExactOrderingMatch", &caseExactOrderingMatch, 245, &id_mr_caseExactOrderingMatch},
    {"caseExactSubstringsMatch", &caseExactSubstringsMatch, 154, &id_mr_caseExactSubstringsMatch},
    {"numericStringMatch", &numericStringMatch, 239, &id_mr_numericStringMatch},
    {"numericStringOrderingMatch", &numericStringOrderingMatch, 246, &id_mr_numericStringOrderingMatch},
    {"numericStringSubstringsMatch", &numericStringSubstringsMatch, 154, &id_mr_numericStringSubstringsMatch},
    {"caseIgnoreListMatch", &caseIgnoreListMatch, 232, &id_mr_caseIgnoreListMatch},
    {"caseIgnoreListSubstringsMatch", &caseIgnoreListSubstringsMatch, 154, &id_mr_caseIgnoreListSubstringsMatch},
    {"booleanMatch", &booleanMatch, 247, &id_mr_booleanMatch},
    {"integerMatch", &integerMatch, 248, &id_mr_integerMatch},
    {"integerOrderingMatch", &integerOrderingMatch, 249, &id_mr_integerOrderingMatch},
    {"bitStringMatch", &bitStringMatch, 218, &id_mr_bitStringMatch},
    {"octetStringMatch", &octetStringMatch, 210, &id_mr_octetStringMatch},
    {"octetStringOrderingMatch", &octetStringOrderingMatch, 250, &id_mr_octetStringOrderingMatch},
    {"octetStringSubstringsMatch", &octetStringSubstringsMatch, 155, &id_mr_octetStringSubstringsMatch},
    {"telephoneNumberMatch", &telephoneNumberMatch, 237, &id_mr_telephoneNumberMatch},
    {"telephoneNumberSubstringsMatch", &telephoneNumberSubstringsMatch, 154, &id_mr_telephoneNumberSubstringsMatch},
    {"presentationAddressMatch", &presentationAddressMatch, 151, &id_mr_presentationAddressMatch},
    {"uniqueMemberMatch", &uniqueMemberMatch, 153, &id_mr_uniqueMemberMatch},
    {"protocolInformationMatch", &protocolInformationMatch, 243, &id_mr_protocolInformationMatch},
    {"uTCTimeMatch", &uTCTimeMatch, 251, &id_mr_uTCTimeMatch},
    {"uTCTimeOrderingMatch", &uTCTimeOrderingMatch, 252, &id_mr_uTCTimeOrderingMatch},
    {"generalizedTimeMatch", &generalizedTimeMatch, 253, &id_mr_generalizedTimeMatch},
    {"generalizedTimeOrderingMatch", &generalizedTimeOrderingMatch, 254, &id_mr_generalizedTimeOrderingMatch},
    {"integerFirstComponentMatch", &integerFirstComponentMatch, 255, &id_mr_integerFirstComponentMatch},
    {"objectIdentifierFirstComponentMatch", &objectIdentifierFirstComponentMatch, 1, &id_mr_objectIdentifierFirstComponentMatch},
    {"directoryStringFirstComponentMatch", &directoryStringFirstComponentMatch, 256, &id_mr_directoryStringFirstComponentMatch},
    {"wordMatch", &wordMatch, 257, &id_mr_wordMatch},
    {"keywordMatch", &keywordMatch, 258, &id_mr_keywordMatch},
};

// Attribute types: value PDU (0: none given), derivation, rules, flags, usage.
const AttributeCase kAttributes[] = {
    {"collectiveExclusions", &collectiveExclusions, 1, nullptr, &objectIdentifierMatch, nullptr, nullptr, 0, 1, &id_oa_collectiveExclusions},
    {"subtreeSpecification", &subtreeSpecification, 204, nullptr, nullptr, nullptr, nullptr, kSingle, 1, &id_oa_subtreeSpecification},
    {"administrativeRole", &administrativeRole, 267, nullptr, &objectIdentifierMatch, nullptr, nullptr, 0, 1, &id_oa_administrativeRole},
    {"hasSubordinates", &hasSubordinates, 266, nullptr, &booleanMatch, nullptr, nullptr, kSingle | kNoUserMod, 1, &id_oa_hasSubordinates},
    {"subschemaSubentry", &subschemaSubentry, 73, nullptr, &distinguishedNameMatch, nullptr, nullptr, kSingle | kNoUserMod, 1, &id_oa_subschemaSubentryList},
    {"modifiersName", &modifiersName, 73, nullptr, &distinguishedNameMatch, nullptr, nullptr, kSingle | kNoUserMod, 1, &id_oa_modifiersName},
    {"creatorsName", &creatorsName, 73, nullptr, &distinguishedNameMatch, nullptr, nullptr, kSingle | kNoUserMod, 1, &id_oa_creatorsName},
    {"subschemaTimestamp", &subschemaTimestamp, 265, nullptr, &generalizedTimeMatch, &generalizedTimeOrderingMatch, nullptr, kSingle | kNoUserMod, 1, &id_oa_subschemaTimestamp},
    {"modifyTimestamp", &modifyTimestamp, 264, nullptr, &generalizedTimeMatch, &generalizedTimeOrderingMatch, nullptr, kSingle | kNoUserMod, 1, &id_oa_modifyTimestamp},
    {"createTimestamp", &createTimestamp, 263, nullptr, &generalizedTimeMatch, &generalizedTimeOrderingMatch, nullptr, kSingle | kNoUserMod, 1, &id_oa_createTimestamp},
    {"aliasedEntryName", &aliasedEntryName, 73, nullptr, &distinguishedNameMatch, nullptr, nullptr, kSingle, 0, &id_at_aliasedEntryName},
    {"InformationFramework_objectClass", &InformationFramework_objectClass, 1, nullptr, &objectIdentifierMatch, nullptr, nullptr, 0, 0, &id_at_objectClass},
    {"knowledgeInformation", &knowledgeInformation, 211, nullptr, &caseIgnoreMatch, nullptr, nullptr, 0, 0, &id_at_knowledgeInformation},
    {"name", &name, 212, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_name},
    {"commonName", &commonName, 213, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_commonName},
    {"surname", &surname, 214, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_surname},
    {"givenName", &givenName, 215, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_givenName},
    {"initials", &initials, 216, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_initials},
    {"generationQualifier", &generationQualifier, 217, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_generationQualifier},
    {"uniqueIdentifier", &uniqueIdentifier, 145, nullptr, &bitStringMatch, nullptr, nullptr, 0, 0, &id_at_uniqueIdentifier},
    {"dnQualifier", &dnQualifier, 219, nullptr, &caseIgnoreMatch, &caseIgnoreOrderingMatch, &caseIgnoreSubstringsMatch, 0, 0, &id_at_dnQualifier},
    {"serialNumber", &serialNumber, 221, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_serialNumber},
    {"countryName", &countryName, 222, &name, nullptr, nullptr, nullptr, kSingle, 0, &id_at_countryName},
    {"localityName", &localityName, 223, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_localityName},
    {"collectiveLocalityName", &collectiveLocalityName, 0, &localityName, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectiveLocalityName},
    {"stateOrProvinceName", &stateOrProvinceName, 224, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_stateOrProvinceName},
    {"collectiveStateOrProvinceName", &collectiveStateOrProvinceName, 0, &stateOrProvinceName, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectiveStateOrProvinceName},
    {"streetAddress", &streetAddress, 225, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_streetAddress},
    {"collectiveStreetAddress", &collectiveStreetAddress, 0, &streetAddress, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectiveStreetAddress},
    {"houseIdentifier", &houseIdentifier, 226, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_houseIdentifier},
    {"organizationName", &organizationName, 227, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_organizationName},
    {"collectiveOrganizationName", &collectiveOrganizationName, 0, &organizationName, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectiveOrganizationName},
    {"organizationalUnitName", &organizationalUnitName, 228, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_organizationalUnitName},
    {"collectiveOrganizationalUnitName", &collectiveOrganizationalUnitName, 0, &organizationalUnitName, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectiveOrganizationalUnitName},
    {"title", &title, 229, &name, nullptr, nullptr, nullptr, 0, 0, &id_at_title},
    {"description", &description, 230, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_description},
    {"searchGuide", &searchGuide, 146, nullptr, nullptr, nullptr, nullptr, 0, 0, &id_at_searchGuide},
    {"enhancedSearchGuide", &enhancedSearchGuide, 147, nullptr, nullptr, nullptr, nullptr, 0, 0, &id_at_enhancedSearchGuide},
    {"businessCategory", &businessCategory, 231, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_businessCategory},
    {"postalAddress", &postalAddress, 148, nullptr, &caseIgnoreListMatch, nullptr, &caseIgnoreListSubstringsMatch, 0, 0, &id_at_postalAddress},
    {"collectivePostalAddress", &collectivePostalAddress, 0, &postalAddress, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectivePostalAddress},
    {"postalCode", &postalCode, 233, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_postalCode},
    {"collectivePostalCode", &collectivePostalCode, 0, &postalCode, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectivePostalCode},
    {"postOfficeBox", &postOfficeBox, 234, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_postOfficeBox},
    {"collectivePostOfficeBox", &collectivePostOfficeBox, 0, &postOfficeBox, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectivePostOfficeBox},
    {"physicalDeliveryOfficeName", &physicalDeliveryOfficeName, 235, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_physicalDeliveryOfficeName},
    {"collectivePhysicalDeliveryOfficeName", &collectivePhysicalDeliveryOfficeName, 0, &physicalDeliveryOfficeName, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectivePhysicalDeliveryOfficeName},
    {"telephoneNumber", &telephoneNumber, 236, nullptr, &telephoneNumberMatch, nullptr, &telephoneNumberSubstringsMatch, 0, 0, &id_at_telephoneNumber},
    {"collectiveTelephoneNumber", &collectiveTelephoneNumber, 0, &telephoneNumber, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectiveTelephoneNumber},
    {"telexNumber", &telexNumber, 149, nullptr, nullptr, nullptr, nullptr, 0, 0, &id_at_telexNumber},
    {"facsimileTelephoneNumber", &facsimileTelephoneNumber, 150, nullptr, nullptr, nullptr, nullptr, 0, 0, &id_at_facsimileTelephoneNumber},
    {"collectiveFacsimileTelephoneNumber", &collectiveFacsimileTelephoneNumber, 0, &facsimileTelephoneNumber, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectiveFacsimileTelephoneNumber},
    {"x121Address", &x121Address, 238, nullptr, &numericStringMatch, nullptr, &numericStringSubstringsMatch, 0, 0, &id_at_x121Address},
    {"internationalISDNNumber", &internationalISDNNumber, 240, nullptr, &numericStringMatch, nullptr, &numericStringSubstringsMatch, 0, 0, &id_at_internationalISDNNumber},
    {"collectiveInternationalISDNNumber", &collectiveInternationalISDNNumber, 0, &internationalISDNNumber, nullptr, nullptr, nullptr, kCollective, 0, &id_at_collectiveInternationalISDNNumber},
    {"registeredAddress", &registeredAddress, 148, &postalAddress, nullptr, nullptr, nullptr, 0, 0, &id_at_registeredAddress},
    {"destinationIndicator", &destinationIndicator, 241, nullptr, &caseIgnoreMatch, nullptr, &caseIgnoreSubstringsMatch, 0, 0, &id_at_destinationIndicator},
    {"preferredDeliveryMethod", &preferredDeliveryMethod, 242, nullptr, nullptr, nullptr, nullptr, kSingle, 0, &id_at_preferredDeliveryMethod},
    {"presentationAddress", &presentationAddress, 151, nullptr, &presentationAddressMatch, nullptr, nullptr, kSingle, 0, &id_at_presentationAddress},
    {"supportedApplicationContext", &supportedApplicationContext, 1, nullptr, &objectIdentifierMatch, nullptr, nullptr, 0, 0, &id_at_supportedApplicationContext},
    {"protocolInformation", &protocolInformation, 152, nullptr, &protocolInformationMatch, nullptr, nullptr, 0, 0, &id_at_protocolInformation},
    {"distinguishedName", &distinguishedName, 73, nullptr, &distinguishedNameMatch, nullptr, nullptr, 0, 0, &id_at_distinguishedName},
    {"member", &member, 0, &distinguishedName, nullptr, nullptr, nullptr, 0, 0, &id_at_member},
    {"uniqueMember", &uniqueMember, 153, nullptr, &uniqueMemberMatch, nullptr, nullptr, 0, 0, &id_at_uniqueMember},
    {"owner", &owner, 0, &distinguishedName, nullptr, nullptr, nullptr, 0, 0, &id_at_owner},
    {"roleOccupant", &roleOccupant, 0, &distinguishedName, nullptr, nullptr, nullptr, 0, 0, &id_at_roleOccupant},
    {"seeAlso", &seeAlso, 0, &distinguishedName, nullptr, nullptr, nullptr, 0, 0, &id_at_seeAlso},
};

Bytes octets(const EncodedOid &oid) { return Bytes(oid.value, oid.value + oid.length); }

std::vector<OidCase> all_oids() {
  std::vector<OidCase> all;
  for (const auto &c : kExplicitOids) all.push_back(c);
  for (const auto &c : kImplicitOids) all.push_back(c);
  for (const auto &c : kHashOids) all.push_back(c);
  for (const auto &c : kUsefulDefinitionsOids) all.push_back(c);
  for (const auto &c : kInformationFrameworkOids) all.push_back(c);
  for (const auto &c : kSelectedAttributeTypesOids) all.push_back(c);
  return all;
}

// Every value of a built-in type (OID, INTEGER) the schema files declare and
// export, found by its C name in this program (which exports the names of the
// generated library it links): the lists above are written by hand, these
// cannot miss a value the schema adds.
struct SchemaValue {
  std::string name, literal, where;
};

std::vector<SchemaValue> schema_values(const std::string &type) {
  std::vector<SchemaValue> out;
  std::stringstream list(MORV_ASN1_SCHEMA_FILES);
  const std::regex value_line("^value\\s+(\\S+)\\s+" + type + R"(\s+(\S+)((\s+\S+)*)\s*$)");
  for (std::string path; std::getline(list, path, '|');) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    int lineno = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineno;
      const auto hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::smatch m;
      if (!std::regex_match(line, m, value_line)) continue;
      if (m[3].str().find("export") == std::string::npos) continue;  // no name to find it by
      std::string symbol = m[1];
      std::replace_if(symbol.begin(), symbol.end(),
                      [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '_'; },
                      '_');
      out.push_back({symbol, m[2], path + ":" + std::to_string(lineno)});
    }
  }
  return out;
}

class NamedValues : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(asn1init(&m_world, pkix1), 0); }
  void TearDown() override { asn1term(&m_world); }

  // Each constant reads back as its dotted text, and the dotted text converts
  // to exactly its octets.
  void expect_runtime_agrees(const std::vector<OidCase> &cases) {
    for (const OidCase &c : cases) {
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
  static void expect_openssl_agrees(const std::vector<OidCase> &all) {
    ASSERT_FALSE(all.empty());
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

  Asn1World m_world{};
};

TEST_F(NamedValues, EveryIdentifierMatchesItsDottedTextThroughTheRuntime) {
  expect_runtime_agrees(all_oids());
}

TEST_F(NamedValues, EveryIdentifierMatchesOpensslsEncoding) { expect_openssl_agrees(all_oids()); }

// The same two checks over every identifier of the schema files.
TEST_F(NamedValues, EveryIdentifierOfTheSchemaFilesMatchesItsDottedText) {
  const std::vector<SchemaValue> found = schema_values("OID");
  ASSERT_FALSE(found.empty());
  std::vector<OidCase> cases;
  for (const SchemaValue &v : found) {
    const auto *oid = static_cast<const EncodedOid *>(dlsym(RTLD_DEFAULT, v.name.c_str()));
    EXPECT_NE(oid, nullptr) << v.where << ": " << v.name << " is not exported";
    if (oid != nullptr) cases.push_back({v.name.c_str(), oid, v.literal.c_str()});
  }
  // The hand-written list names a part of them, each in the schema.
  std::set<std::string> names;
  for (const SchemaValue &v : found) names.insert(v.name);
  for (const OidCase &c : all_oids()) EXPECT_TRUE(names.count(c.name)) << c.name;
  expect_runtime_agrees(cases);
  expect_openssl_agrees(cases);
}

// Every algorithm identifier the schema files export: the algorithm's octets
// are those of its dotted text, the parameters the octets written.
TEST_F(NamedValues, EveryAlgorithmIdentifierOfTheSchemaFilesHoldsItsLiteral) {
  const std::vector<SchemaValue> found = schema_values("AlgorithmIdentifier");
  ASSERT_FALSE(found.empty());
  const std::regex literal(R"(\{algorithm=([0-9.]+)(,parameters=h:([0-9a-fA-F]*))?\})");
  for (const SchemaValue &v : found) {
    SCOPED_TRACE(v.where);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(v.literal, m, literal)) << v.literal;
    const auto *id = static_cast<const AlgorithmIdentifier *>(dlsym(RTLD_DEFAULT, v.name.c_str()));
    ASSERT_NE(id, nullptr) << v.name << " is not exported";
    EncodedBuffer enc{0, nullptr};
    ASSERT_EQ(asn1DotValToEncodedOid(&m_world, m[1].str().c_str(), &enc), 0);
    EXPECT_EQ(to_hex(octets(id->algorithm)), to_hex(Bytes(enc.value, enc.value + enc.length)));
    asn1FreeBuf(&m_world, enc.value);
    EXPECT_EQ(id->bit_mask, m[2].matched ? AlgorithmIdentifier_parameters_present : 0);
    EXPECT_EQ(to_hex(Bytes(id->parameters.value, id->parameters.value + id->parameters.length)),
              m[3].str());
  }
}

TEST(NamedIntegers, EveryBoundAndAttributeTypeHoldsItsNumber) {
  for (const IntCase &c : kExplicitInts) {
    EXPECT_EQ(*c.value, c.expected) << c.name;
  }
}

TEST(NamedIntegers, EveryIntegerOfTheSchemaFilesHoldsItsNumber) {
  const std::vector<SchemaValue> found = schema_values("INTEGER");
  ASSERT_FALSE(found.empty());
  for (const SchemaValue &v : found) {
    SCOPED_TRACE(v.where);
    const auto *n = static_cast<const int32_t *>(dlsym(RTLD_DEFAULT, v.name.c_str()));
    ASSERT_NE(n, nullptr) << v.name << " is not exported";
    EXPECT_EQ(std::to_string(*n), v.literal) << v.name;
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


// ---- Information objects of the directory modules ----------------------------

bool same_oid(const EncodedOid &a, const EncodedOid &b) {
  return a.length == b.length && std::memcmp(a.value, b.value, a.length) == 0;
}

// Two rules hold the same contents (both absent, or equal field by field).
bool same_rule(const MATCHING_RULE *a, const MATCHING_RULE *b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->bit_mask == b->bit_mask && a->AssertionType == b->AssertionType &&
         same_oid(a->id, b->id);
}

bool same_attribute(const ATTRIBUTE *a, const ATTRIBUTE *b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->bit_mask == b->bit_mask && same_attribute(a->derivation, b->derivation) &&
         a->Type == b->Type && same_rule(a->equality_match, b->equality_match) &&
         same_rule(a->ordering_match, b->ordering_match) &&
         same_rule(a->substrings_match, b->substrings_match) &&
         a->single_valued == b->single_valued && a->collective == b->collective &&
         a->no_user_modification == b->no_user_modification && a->usage == b->usage &&
         same_oid(a->id, b->id);
}

// A link to another object: absent when none is expected, else a copy stored
// beside the referring object (not the exported object itself) holding the
// same contents, links included.
template <typename T, typename Same>
void expect_copy_of(const T *link, const T *original, Same same, const char *what) {
  if (original == nullptr) {
    EXPECT_EQ(link, nullptr) << what;
    return;
  }
  ASSERT_NE(link, nullptr) << what;
  EXPECT_NE(link, original) << what << " is not a copy";
  EXPECT_TRUE(same(link, original)) << what;
}

TEST(DirectoryObjects, EveryMatchingRuleNamesItsAssertionPduAndIdentifier) {
  EXPECT_EQ(sizeof kRules / sizeof kRules[0], 34u);
  for (const RuleCase &c : kRules) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rule->bit_mask, MATCHING_RULE_AssertionType_present);
    EXPECT_EQ(c.rule->AssertionType, c.pdu);
    EXPECT_TRUE(same_oid(c.rule->id, *c.id));
    EXPECT_NE(c.rule->id.value, c.id->value);  // stored with the object
  }
}

TEST(DirectoryObjects, EveryAttributeTypeAndItsLinks) {
  EXPECT_EQ(sizeof kAttributes / sizeof kAttributes[0], 67u);
  for (const AttributeCase &c : kAttributes) {
    SCOPED_TRACE(c.name);
    const ATTRIBUTE &a = *c.attribute;
    unsigned mask = (c.pdu ? ATTRIBUTE_Type_present : 0) |
                    ((c.flags & kSingle) ? ATTRIBUTE_single_valued_present : 0) |
                    ((c.flags & kCollective) ? ATTRIBUTE_collective_present : 0) |
                    ((c.flags & kNoUserMod) ? ATTRIBUTE_no_user_modification_present : 0) |
                    (c.usage ? ATTRIBUTE_usage_present : 0);
    EXPECT_EQ(a.bit_mask, mask);
    EXPECT_EQ(a.Type, c.pdu);
    EXPECT_EQ(a.single_valued, (c.flags & kSingle) ? 1 : 0);
    EXPECT_EQ(a.collective, (c.flags & kCollective) ? 1 : 0);
    EXPECT_EQ(a.no_user_modification, (c.flags & kNoUserMod) ? 1 : 0);
    EXPECT_EQ(a.usage, c.usage);
    EXPECT_TRUE(same_oid(a.id, *c.id));
    expect_copy_of(a.derivation, c.derivation, same_attribute, "derivation");
    expect_copy_of(a.equality_match, c.equality, same_rule, "equality");
    expect_copy_of(a.ordering_match, c.ordering, same_rule, "ordering");
    expect_copy_of(a.substrings_match, c.substrings, same_rule, "substrings");
  }
}

TEST(DirectoryObjects, LinksReachTheRulesOfTheTypeDerivedFrom) {
  // commonName gives no rule: its derivation (a copy of name) carries them.
  EXPECT_EQ(commonName.equality_match, nullptr);
  ASSERT_NE(commonName.derivation, nullptr);
  EXPECT_TRUE(same_rule(commonName.derivation->equality_match, &caseIgnoreMatch));
  EXPECT_TRUE(same_rule(commonName.derivation->substrings_match, &caseIgnoreSubstringsMatch));
  EXPECT_EQ(commonName.derivation->Type, PDU_Name_WITH_SYNTAX);
  // A collective type gives no value type and only its flag.
  EXPECT_EQ(collectiveLocalityName.bit_mask, 0x20);
  EXPECT_EQ(collectiveLocalityName.Type, 0);
  // Both a derivation and a value type.
  EXPECT_EQ(registeredAddress.Type, PDU_PostalAddress);
  EXPECT_TRUE(same_attribute(registeredAddress.derivation, &postalAddress));
}

// Walks a list of objects, comparing each with the exported object expected.
template <typename Node, typename T, typename Same>
void expect_list(const Node *node, std::initializer_list<const T *> want, Same same,
                 const char *what) {
  size_t i = 0;
  for (const T *w : want) {
    ASSERT_NE(node, nullptr) << what << " ends after " << i;
    EXPECT_NE(node->value, w) << what << " holds the exported object, not a copy";
    EXPECT_TRUE(same(node->value, w)) << what << " element " << i;
    node = node->next;
    ++i;
  }
  EXPECT_EQ(node, nullptr) << what << " is longer than " << i;
}

bool same_class(const OBJECT_CLASS *a, const OBJECT_CLASS *b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->bit_mask != b->bit_mask || a->kind != b->kind || !same_oid(a->id, b->id)) return false;
  const OBJECT_CLASS_node *x = a->Superclasses, *y = b->Superclasses;
  for (; x && y; x = x->next, y = y->next) {
    if (!same_class(x->value, y->value)) return false;
  }
  if (x || y) return false;
  const ATTRIBUTE_node *p = a->MandatoryAttributes, *q = b->MandatoryAttributes;
  for (; p && q; p = p->next, q = q->next) {
    if (!same_attribute(p->value, q->value)) return false;
  }
  return p == q;
}

TEST(DirectoryObjects, ObjectClassesAndTheirLists) {
  EXPECT_EQ(top.bit_mask, OBJECT_CLASS_kind_present);
  EXPECT_EQ(top.kind, 0u);  // abstract
  EXPECT_EQ(top.Superclasses, nullptr);
  expect_list(top.MandatoryAttributes, {&InformationFramework_objectClass}, same_attribute,
              "top mandatory");
  EXPECT_TRUE(same_oid(top.id, id_oc_top));
  // alias gives no kind: mask 0, kind 0, a structural class.
  EXPECT_EQ(alias.bit_mask, 0);
  EXPECT_EQ(alias.kind, 0u);
  expect_list(alias.Superclasses, {&top}, same_class, "alias superclasses");
  expect_list(alias.MandatoryAttributes, {&aliasedEntryName}, same_attribute, "alias mandatory");
  EXPECT_EQ(alias.OptionalAttributes, nullptr);
  EXPECT_TRUE(same_oid(alias.id, id_oc_alias));
  EXPECT_EQ(InformationFramework_subentry.kind, 1u);
  expect_list(InformationFramework_subentry.Superclasses, {&top}, same_class, "subentry");
  expect_list(InformationFramework_subentry.MandatoryAttributes,
              {&commonName, &subtreeSpecification}, same_attribute, "subentry mandatory");
  EXPECT_TRUE(same_oid(InformationFramework_subentry.id, id_sc_subentry));
  for (const OBJECT_CLASS *aux : {&accessControlSubentry, &collectiveAttributeSubentry}) {
    EXPECT_EQ(aux->bit_mask, OBJECT_CLASS_kind_present);
    EXPECT_EQ(aux->kind, 2u);
    EXPECT_EQ(aux->Superclasses, nullptr);
    EXPECT_EQ(aux->MandatoryAttributes, nullptr);
  }
  EXPECT_TRUE(same_oid(accessControlSubentry.id, id_sc_accessControlSubentry));
  EXPECT_TRUE(same_oid(collectiveAttributeSubentry.id, id_sc_collectiveAttributeSubentry));
}

// The PDU number an object gives is the one to decode its values with.
class DirectoryObjectPdus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&m_world, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&m_world, 3), 0);
  }
  void TearDown() override { asn1term(&m_world); }
  Asn1World m_world{};
};

TEST_F(DirectoryObjectPdus, ValueTypeDecodesAValueOfTheAttribute) {
  // countryName: a PrintableString "KR" inside the directory string choice.
  Bytes der = {0x13, 0x02, 'K', 'R'};
  EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
  int pdu = countryName.Type;
  void *value = nullptr;
  ASSERT_EQ(asn1Decode(&m_world, &pdu, &in, &value), 0) << asn1GetErrMsg(&m_world);
  EncodedBuffer out{0, nullptr};
  ASSERT_EQ(asn1Encode(&m_world, countryName.Type, value, &out), 0);
  EXPECT_EQ(to_hex(Bytes(out.value, out.value + out.length)), "13024b52");
  asn1FreeBuf(&m_world, out.value);
  asn1FreePDU(&m_world, countryName.Type, value);
}

}  // namespace
