// Certificate and CRL extensions (PDUs 2 to 24) and general names: the
// extension values of a certificate made by openssl with every extension it
// can write, and of a CRL made by python-cryptography, each decoded with the
// PDU of its syntax, re-encoded and copied byte for byte; the encoder rules of
// the extension types and of GeneralName by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;


// Extension syntaxes by the contents octets of their identifiers.
const std::map<std::string, int> kSyntaxes = {
    {"551d23", PDU_AuthorityKeyIdentifier},   {"551d0e", PDU_SubjectKeyIdentifier},
    {"551d0f", PDU_KeyUsage},                 {"551d10", PDU_PrivateKeyUsagePeriod},
    {"551d20", PDU_CertificatePolicies},      {"551d21", PDU_PolicyMappings},
    {"551d11", PDU_SubjectAltName},           {"551d12", PDU_IssuerAltName},
    {"551d09", PDU_SubjectDirectoryAttributes}, {"551d13", PDU_BasicConstraints},
    {"551d1e", PDU_NameConstraints},          {"551d24", PDU_PolicyConstraints},
    {"551d1f", PDU_CRLDistPointsSyntax},      {"551d25", PDU_ExtKeyUsageSyntax},
    {"2b06010505070101", PDU_AuthorityInfoAccessSyntax},
    {"551d1c", PDU_IssuingDistributionPoint}, {"551d14", PDU_BaseCRLNumber},
    {"551d15", PDU_CRLReason},                {"551d1d", PDU_CertificateIssuer},
    {"551d17", PDU_HoldInstructionCode},      {"551d18", PDU_InvalidityDate},
};

class Ext : public morv_test::CodecFixture {
 protected:
  // Round-trips every extension of the list with its syntax; returns the
  // syntaxes met.
  std::vector<int> check_extensions(const Extensions list) {
    std::vector<int> met;
    for (const Extensions_node *e = list; e != nullptr; e = e->next) {
      const std::string id =
          hexs(Bytes(e->value.extnID.value, e->value.extnID.value + e->value.extnID.length));
      auto it = kSyntaxes.find(id);
      if (it == kSyntaxes.end()) continue;
      SCOPED_TRACE(id);
      round_trip(it->second, Bytes(e->value.extnValue.value,
                                   e->value.extnValue.value + e->value.extnValue.length));
      met.push_back(it->second);
    }
    return met;
  }
};

const char kConfig[] = R"([req]
distinguished_name=dn
prompt=no
x509_extensions=ext
[dn]
CN=x
[ext]
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always,issuer:always
keyUsage=critical,digitalSignature,keyCertSign,cRLSign
basicConstraints=critical,CA:TRUE,pathlen:128
subjectAltName=@san
issuerAltName=DNS:issuer.example.kr
certificatePolicies=@pol1,1.2.3.5
policyMappings=1.2.3.4:1.2.3.5
policyConstraints=requireExplicitPolicy:0,inhibitPolicyMapping:128
nameConstraints=permitted;DNS:.example.kr,excluded;IP:10.0.0.0/255.0.0.0,permitted;email:.example.kr
crlDistributionPoints=crldp
extendedKeyUsage=clientAuth,1.2.3.9
authorityInfoAccess=OCSP;URI:http://ocsp.example.kr/,caIssuers;URI:http://ca.example.kr/ca.der
[san]
DNS.1=example.kr
email.1=a@example.kr
IP.1=192.168.0.1
IP.2=::1
URI.1=http://example.kr/
RID.1=1.2.3.4
dirName.1=dirsect
otherName.1=1.2.3.4;UTF8:hello
[dirsect]
C=KR
O=MORV
CN=Dir
[pol1]
policyIdentifier=1.2.3.4
CPS.1=http://cps.example.kr/
userNotice.1=@notice
[notice]
explicitText="Explicit text"
organization="MORV"
noticeNumbers=1,2,3
[crldp]
fullname=URI:http://crl.example.kr/a.crl
reasons=keyCompromise,CACompromise
CRLissuer=dirName:dirsect
)";

TEST_F(Ext, OpensslCertificateExtensions) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("req.cnf"), kConfig);
  morv_test::openssl({"req", "-x509", "-config", dir.file("req.cnf"), "-nodes", "-keyout",
                      dir.file("k.pem"), "-newkey", "ec", "-pkeyopt",
                      "ec_paramgen_curve:P-256", "-days", "1", "-outform", "DER", "-out",
                      dir.file("c.der")});
  const Bytes cert = morv_test::read_file(dir.file("c.der"));
  round_trip(PDU_Certificate, cert);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_Certificate, cert, &v), 0) << message();
  const std::vector<int> met =
      check_extensions(static_cast<Certificate *>(v)->tbsCertificate.extensions);
  EXPECT_EQ(met.size(), 13u);
  // The policy qualifiers: a CPS URI and a user notice.
  for (const Extensions_node *e = static_cast<Certificate *>(v)->tbsCertificate.extensions; e;
       e = e->next) {
    if (hexs(Bytes(e->value.extnID.value, e->value.extnID.value + 3)) != "551d20") continue;
    void *p = nullptr;
    ASSERT_EQ(decode(PDU_CertificatePolicies,
                     Bytes(e->value.extnValue.value,
                           e->value.extnValue.value + e->value.extnValue.length),
                     &p),
              0);
    const PolicyInformation &first = static_cast<CertificatePolicies *>(p)[0]->value;
    ASSERT_TRUE(first.bit_mask & PolicyInformation_policyQualifiers_present);
    const PolicyQualifiers_node *q = first.policyQualifiers;
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->next, nullptr);
    round_trip(PDU_CPSuri, Bytes(q->value.qualifier.value,
                                 q->value.qualifier.value + q->value.qualifier.length));
    const Bytes notice(q->next->value.qualifier.value,
                       q->next->value.qualifier.value + q->next->value.qualifier.length);
    round_trip(PDU_UserNotice, notice);
    void *n = nullptr;
    ASSERT_EQ(decode(PDU_UserNotice, notice, &n), 0);
    const UserNotice *un = static_cast<const UserNotice *>(n);
    EXPECT_EQ(un->bit_mask, UserNotice_noticeRef_present | UserNotice_explicitText_present);
    asn1FreePDU(&m_world, PDU_UserNotice, n);
    asn1FreePDU(&m_world, PDU_CertificatePolicies, p);
  }
  asn1FreePDU(&m_world, PDU_Certificate, v);
}

TEST_F(Ext, PythonCrlExtensions) {
  const std::string code = R"(
import datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
key = ec.generate_private_key(ec.SECP256R1())
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'CA')])
now = datetime.datetime(2025, 1, 2, 3, 4, 5)
r = (x509.RevokedCertificateBuilder().serial_number(5).revocation_date(now)
     .add_extension(x509.CRLReason(x509.ReasonFlags.key_compromise), False)
     .add_extension(x509.InvalidityDate(now), False)
     .add_extension(x509.CertificateIssuer([x509.DNSName('ca.example.kr')]), True).build())
idp = x509.IssuingDistributionPoint(
    full_name=[x509.UniformResourceIdentifier('http://crl.example.kr/a.crl')],
    relative_name=None, only_contains_user_certs=True, only_contains_ca_certs=False,
    only_some_reasons=frozenset([x509.ReasonFlags.key_compromise]), indirect_crl=False,
    only_contains_attribute_certs=False)
b = (x509.CertificateRevocationListBuilder().issuer_name(name).last_update(now)
     .next_update(now + datetime.timedelta(days=1)).add_revoked_certificate(r)
     .add_extension(x509.CRLNumber(300), False).add_extension(idp, True))
print(b.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER).hex())
)";
  std::string h = morv_test::python3(code);
  while (!h.empty() && (h.back() == '\n' || h.back() == '\r')) h.pop_back();
  const Bytes crl = morv_test::from_hex(h);
  round_trip(PDU_CertificateList, crl);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_CertificateList, crl, &v), 0) << message();
  const TBSCertList &t = static_cast<CertificateList *>(v)->tbsCertList;
  EXPECT_EQ(check_extensions(t.crlExtensions).size(), 2u);
  ASSERT_NE(t.revokedCertificates, nullptr);
  EXPECT_EQ(check_extensions(t.revokedCertificates->value.crlEntryExtensions).size(), 3u);
  asn1FreePDU(&m_world, PDU_CertificateList, v);
}

TEST_F(Ext, ExtensionEncoderRules) {
  BasicConstraints bc{};
  bc.bit_mask = BasicConstraints_cA_present | BasicConstraints_pathLenConstraint_present;
  bc.cA = 1;
  Bytes out;
  ASSERT_EQ(encode(PDU_BasicConstraints, &bc, &out), 0);
  EXPECT_EQ(hexs(out), "30060101ff020100");
  bc.pathLenConstraint = 128;
  ASSERT_EQ(encode(PDU_BasicConstraints, &bc, &out), 0);
  EXPECT_EQ(hexs(out), "30070101ff02020080");
  bc = BasicConstraints{};
  bc.bit_mask = BasicConstraints_cA_present;
  ASSERT_EQ(encode(PDU_BasicConstraints, &bc, &out), 0);
  EXPECT_EQ(hexs(out), "3000");
  // Named bits: trailing zero bits dropped.
  unsigned char bits[2] = {0x80, 0x00};
  KeyUsage ku{9, bits};
  ASSERT_EQ(encode(PDU_KeyUsage, &ku, &out), 0);
  EXPECT_EQ(hexs(out), "03020780");
  bits[0] = 0;
  ASSERT_EQ(encode(PDU_KeyUsage, &ku, &out), 0);
  EXPECT_EQ(hexs(out), "030100");
  IssuingDistributionPoint idp{};
  idp.bit_mask = IssuingDistributionPoint_indirectCRL_present;
  idp.indirectCRL = 1;
  ASSERT_EQ(encode(PDU_IssuingDistributionPoint, &idp, &out), 0);
  EXPECT_EQ(hexs(out), "30038401ff");
  CRLReason reason = 1;
  ASSERT_EQ(encode(PDU_CRLReason, &reason, &out), 0);
  EXPECT_EQ(hexs(out), "0a0101");
  round_trip(PDU_CRLReason, hex("0a0163"));
  CPSuri uri = nullptr;
  EXPECT_EQ(encode(PDU_CPSuri, &uri, &out), 11);
  uri = const_cast<char *>("");
  ASSERT_EQ(encode(PDU_CPSuri, &uri, &out), 0);
  EXPECT_EQ(hexs(out), "1600");
  // A GeneralSubtree minimum of 0 is the DEFAULT: left out, read back with
  // the bit clear.
  round_trip(PDU_NameConstraints, hex("300aa0083006820461626364"));
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_NameConstraints, hex("300da00b3009820461626364800100"), &v), 0)
      << message();
  GeneralSubtrees_node *st = static_cast<NameConstraints *>(v)->permittedSubtrees;
  EXPECT_EQ(st->value.bit_mask, GeneralSubtree_minimum_present);
  EXPECT_EQ(st->value.minimum, 0u);
  ASSERT_EQ(encode(PDU_NameConstraints, v, &out), 0);
  EXPECT_EQ(hexs(out), "300aa0083006820461626364");
  asn1FreePDU(&m_world, PDU_NameConstraints, v);
  // A DistributionPoint with a full name: EXPLICIT [0] around IMPLICIT [0].
  round_trip(PDU_CRLDistPointsSyntax, hex("300c300aa008a006860461626364"));
  // DisplayText bounds: 200 visible characters encode, 201 do not.
  UserNotice un{};
  un.bit_mask = UserNotice_explicitText_present;
  un.explicitText.choice = DisplayText_visibleString_chosen;
  std::memset(un.explicitText.u.visibleString, 'v', 200);
  ASSERT_EQ(encode(PDU_UserNotice, &un, &out), 0) << message();
  EXPECT_EQ(out.size(), 2u + 3u + 200u + 1u);
  un.explicitText.choice = DisplayText_utf8String_chosen;
  std::memset(un.explicitText.u.utf8String, 'u', 1201);
  un.explicitText.u.utf8String[1200] = 0;
  ASSERT_EQ(encode(PDU_UserNotice, &un, &out), 0) << message();
  // The BMP alternative: its bound of 200 is a SIZE constraint when decoding
  // (300 characters decode while flag 0x800 is set, not once it is cleared)
  // and a bound the encoder always holds.
  {
    Bytes bmp = hex("3082025c1e820258");
    for (int i = 0; i < 300; ++i) bmp.insert(bmp.end(), {0x00, 0x62});
    ASSERT_EQ(decode(PDU_UserNotice, bmp, &v), 0) << message();
    const UserNotice *got = static_cast<const UserNotice *>(v);
    ASSERT_EQ(got->explicitText.choice, DisplayText_bmpString_chosen);
    EXPECT_EQ(got->explicitText.u.bmpString.length, 300);
    EXPECT_NE(encode(PDU_UserNotice, v, &out), 0);
    EXPECT_NE(message().find("0063S"), std::string::npos) << message();
    asn1FreePDU(&m_world, PDU_UserNotice, v);
    ASSERT_EQ(asn1SetDecodingFlags(&m_world, 0x200), 0);
    EXPECT_NE(decode(PDU_UserNotice, bmp, &v), 0);
    EXPECT_NE(message().find("bmpString"), std::string::npos) << message();
    ASSERT_EQ(asn1SetDecodingFlags(&m_world, 0xA00), 0);
    std::vector<uint16_t> units(201, 0x0062);
    un.explicitText.choice = DisplayText_bmpString_chosen;
    un.explicitText.u.bmpString.length = 200;
    un.explicitText.u.bmpString.value = units.data();
    ASSERT_EQ(encode(PDU_UserNotice, &un, &out), 0) << message();
    EXPECT_EQ(out.size(), 4u + 4u + 400u);
    un.explicitText.u.bmpString.length = 201;
    EXPECT_NE(encode(PDU_UserNotice, &un, &out), 0);
  }
  // AuthorityInfoAccessSyntax of no element.
  ASSERT_EQ(decode(PDU_AuthorityInfoAccessSyntax, hex("3000"), &v), 0);
  EXPECT_EQ(*static_cast<AuthorityInfoAccessSyntax *>(v), nullptr);
  asn1FreePDU(&m_world, PDU_AuthorityInfoAccessSyntax, v);
}

TEST_F(Ext, GeneralNameEncodings) {
  // Each a GeneralName, inside a SubjectAltName of one element.
  for (const char *gn : {"8203616263", "8704c0a80001", "88022a03", "a0080602 2a03a0020500",
                         "a4023000", "a30830066104 13024b52"}) {
    std::string h = gn;
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    SCOPED_TRACE(h);
    Bytes der = {0x30, static_cast<unsigned char>(h.size() / 2)};
    const Bytes body = hex(h);
    der.insert(der.end(), body.begin(), body.end());
    round_trip(PDU_SubjectAltName, der);
  }
  GeneralNames_node node{};
  SubjectAltName san = &node;
  Bytes out;
  for (uint16_t selector : {0, 10}) {
    node.value.choice = selector;
    EXPECT_EQ(encode(PDU_SubjectAltName, &san, &out), 9);
    EXPECT_EQ(message().find("0009S: Out-of-range CHOICE selector: " + std::to_string(selector)),
              1u);
  }
  node.value.choice = GeneralName_rfc822Name_chosen;
  EXPECT_EQ(encode(PDU_SubjectAltName, &san, &out), 11);
  // An O/R address country name longer than its bound, five unit names.
  node.value.choice = GeneralName_x400Address_chosen;
  BuiltInStandardAttributes &bsa = node.value.u.x400Address.built_in_standard_attributes;
  bsa.bit_mask = BuiltInStandardAttributes_country_name_present;
  bsa.country_name.choice = CountryName_iso_3166_alpha2_code_chosen;
  std::memcpy(bsa.country_name.u.x121_dcc_code, "KOR", 4);
  EXPECT_EQ(encode(PDU_SubjectAltName, &san, &out), 16);
  EXPECT_EQ(message().rfind("E0016S: Size constraint exceeded, length of value = 3", 0), 0u)
      << message();
  std::memcpy(bsa.country_name.u.x121_dcc_code, "KR", 3);
  ASSERT_EQ(encode(PDU_SubjectAltName, &san, &out), 0) << message();
  EXPECT_EQ(hexs(out), "300aa3083006610413024b52");
  OrganizationalUnitNames_node ous[5] = {};
  for (int i = 0; i < 4; i++) ous[i].next = &ous[i + 1];
  bsa.bit_mask |= BuiltInStandardAttributes_organizational_unit_names_present;
  bsa.organizational_unit_names = &ous[0];
  EXPECT_EQ(encode(PDU_SubjectAltName, &san, &out), 16);
  EXPECT_EQ(message().rfind("E0016S: Size constraint exceeded, length of value = 5", 0), 0u)
      << message();
}

// The X.400 extension-attribute types (PDUs 90 to 112) and the O/R address.
TEST_F(Ext, X400Types) {
  round_trip(PDU_TeletexPersonalName, hex("3115a0061404486f6e67a105140347696ca30414024a72"));
  round_trip(PDU_TeletexOrganizationalUnitNames, hex("300a14034f553114034f5532"));
  round_trip(PDU_TeletexDomainDefinedAttributes, hex("30083006140154140156"));
  round_trip(PDU_UnformattedPostalAddress, hex("310d300813024c3113024c32140154"));
  round_trip(PDU_ExtendedNetworkAddress, hex("300da0051203313233a10412023435"));
  round_trip(PDU_ExtendedNetworkAddress, hex("a011300fa003040101a3083106040101040102"));
  round_trip(PDU_PostalCode, hex("12023132"));
  round_trip(PDU_PhysicalDeliveryCountryName, hex("13024b52"));
  round_trip(PDU_CommonName, hex("130141"));
  round_trip(PDU_ObjectID, hex("06032a0304"));
  round_trip(PDU_StreetAddress, hex("3106130141140142"));
  // PDSParameter: both absent, both present.
  StreetAddress street{};
  Bytes out;
  ASSERT_EQ(encode(PDU_StreetAddress, &street, &out), 0);
  EXPECT_EQ(hexs(out), "3100");
  // TerminalType: one octet read as unsigned, written in the fewest octets.
  for (const char *in : {"020103", "0201c8", "020200c8"}) {
    void *v = nullptr;
    ASSERT_EQ(decode(PDU_TerminalType, hex(in), &v), 0) << in;
    const TerminalType t = *static_cast<TerminalType *>(v);
    EXPECT_EQ(t, in[5] == '3' ? 3 : 200);
    ASSERT_EQ(encode(PDU_TerminalType, v, &out), 0);
    EXPECT_EQ(hexs(out), t == 3 ? "020103" : "020200c8");
    asn1FreePDU(&m_world, PDU_TerminalType, v);
  }
  // An empty presentation address.
  ExtendedNetworkAddress ena{};
  ena.choice = ExtendedNetworkAddress_psap_address_chosen;
  ASSERT_EQ(encode(PDU_ExtendedNetworkAddress, &ena, &out), 0);
  EXPECT_EQ(hexs(out), "a0063004a3023100");
  // Seven postal lines are more than the bound.
  PrintableAddress_node lines[7] = {};
  for (int i = 0; i < 6; i++) lines[i].next = &lines[i + 1];
  UnformattedPostalAddress upa{};
  upa.bit_mask = UnformattedPostalAddress_printable_address_present;
  upa.printable_address = &lines[0];
  EXPECT_EQ(encode(PDU_UnformattedPostalAddress, &upa, &out), 16);
  EXPECT_EQ(message().rfind("E0016S: Size constraint exceeded, length of value = 7", 0), 0u)
      << message();
  // Extension attributes of types 2 and 1 are written type 1 first.
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_SubjectAltName,
                   hex("3022a3203006610413024b5231163009a003020102a10205003009a003020101a1020500"),
                   &v),
            0)
      << message();
  ASSERT_EQ(encode(PDU_SubjectAltName, v, &out), 0);
  EXPECT_EQ(hexs(out),
            "3022a3203006610413024b5231163009a003020101a10205003009a003020102a1020500");
  asn1FreePDU(&m_world, PDU_SubjectAltName, v);
}

}  // namespace
