// DN texts: building Names from text, Names as text (labels, escaping,
// string types, both text modes) and the comparison of two Names. Names
// encoded by python-cryptography serve as the reference encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asn/context.h"
#include "asn1/values.h"
#include "bvapi/bin.h"
#include "bvapi/cset.h"
#include "bvapi/dn.h"
#include "dn/internal.h"
#include "hex.h"
#include "names.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

// Reference encodings (python-cryptography x509.Name(...).public_bytes()).
constexpr const char* kStandard =  // c=KR (Printable), o=Example, ou=People, cn=Hong (UTF8)
    "303f310b3009060355040613024b523110300e060355040a0c074578616d706c65310f300d060355040b0c0650656f706c65"
    "310d300b06035504030c04486f6e67";
constexpr const char* kPrintUpper = "3020310b3009060355040613024b523111300f06035504031308484f4e47204b494c";
constexpr const char* kPrintLower = "3020310b3009060355040613024b523111300f06035504031308686f6e67206b696c";
constexpr const char* kPrintSpaces =
    "3025310b3009060355040613024b52311630140603550403130d2020686f6e672020206b696c20";
constexpr const char* kUtf8Lower = "3020310b3009060355040613024b523111300f06035504030c08686f6e67206b696c";
constexpr const char* kUtf8Upper = "3020310b3009060355040613024b523111300f06035504030c08486f6e67204b696c";
constexpr const char* kCountryOnly = "300d310b3009060355040613024b52";
constexpr const char* kOther = "3020310b3009060355040613024b523111300f06035504031308686f6e67206b696d";
constexpr const char* kIa5Upper =
    "3026310b3009060355040613024b5231173015060a0992268993f22c64011916074578616d706c65";
constexpr const char* kIa5Lower =
    "3026310b3009060355040613024b5231173015060a0992268993f22c64011916076578616d706c65";
constexpr const char* kMultiAB = "3023310b3009060355040613024b523114300806035504030c01613008060355040b0c0162";
// The same RDN with its two attributes in the other order (not DER-sorted).
constexpr const char* kMultiBA = "3023310b3009060355040613024b5231143008060355040b0c0162300806035504030c0161";
constexpr const char* kMultiSameType = "3023310b3009060355040613024b523114300806035504030c0161300806035504030c0162";
constexpr const char* kTypeDiffers = "3020310b3009060355040613024b523111300f060355040a1308686f6e67206b696c";
constexpr const char* kEmpty = "3000";
constexpr const char* kEscape = "301a3118301606035504030c0f612c622b6322645c653c663e673b68";
constexpr const char* kPrintBlanks = "30133111300f060355040313082020412020422020";
constexpr const char* kLabels =
    "308193310b3009060355040613024b52310e300c06035504080c0553656f756c3110300e06035504070c0747616e676e616d"
    "310f300d06035504090c06526f61642031310c300a06035504051303313233310a3008060355042e13017131133011060a09"
    "92268993f22c64011916036463313115301306092a864886f70d01090116066140622e6b72310b3009060355040c0c024472";
constexpr const char* kBmpKorean = "3011310f300d06035504031e06d64dae38b3d9";          // cn=홍길동 (BMPString)
constexpr const char* kUtf8Korean = "30143112301006035504030c09ed998deab8b8eb8f99";  // cn=홍길동 (UTF8String)

constexpr const char* kHongUtf8 = "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99";  // 홍길동
constexpr const char* kHongEucKr = "\xc8\xab\xb1\xe6\xb5\xbf";

// Whether two Names have equal comparison keys; a Name without a key
// equals none.
bool same_key(const Name* a, const Name* b) {
  std::string x, y;
  return pki::dn::append_name_key(a, x) && pki::dn::append_name_key(b, y) && x == y;
}

class DnTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_world.code(), 0u); }
  void TearDown() override {
    for (void* v : m_values) asn1FreePDU(_world, 72, v);
    ASN_dnSettingFree();
  }

  // A decoded Name (released with the fixture).
  Name* name(const char* hex) {
    Bytes der = from_hex(hex);
    EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
    int pdu = 72;
    void* value = nullptr;
    EXPECT_EQ(asn1Decode(_world, &pdu, &in, &value), 0) << hex;
    if (value != nullptr) m_values.push_back(value);
    return static_cast<Name*>(value);
  }

  static std::string text(const Name* n, int mode) {
    char* out = nullptr;
    EXPECT_EQ(ASN_ExtractRdn(n, &out, mode), 0);
    std::string s = out != nullptr ? out : "<null>";
    BV_free(out);
    return s;
  }

  static std::string der_of(Name* n) {
    unsigned char area[1024];
    int32_t length = sizeof area;
    EXPECT_EQ(ASN_dnEncode(n, area, &length), 0);
    return to_hex(area, static_cast<size_t>(length));
  }

 private:
  pki::asn::ScopedWorld m_world;
  std::vector<void*> m_values;
};

TEST_F(DnTest, TextBuildsTheReferenceNameAndReadsBack) {
  Name n{};
  ASSERT_EQ(ASN_dnSetting(&n, "cn=Hong,ou=People,o=Example,c=KR"), 0);
  EXPECT_EQ(e_errno, 0);
  // c first in the encoding, the country a PrintableString, the rest UTF8String.
  EXPECT_EQ(der_of(&n), kStandard);
  EXPECT_EQ(text(&n, BVAPI_TEXT_UTF8), "cn=Hong,ou=People,o=Example,c=KR");
  EXPECT_EQ(text(name(kStandard), BVAPI_TEXT_UTF8), "cn=Hong,ou=People,o=Example,c=KR");
}

TEST_F(DnTest, TextPiecesAreTrimmedAndCountriesCut) {
  Name n{};
  // Blanks after commas and around "=" are no part of types or values; a
  // country keeps its first two characters.
  ASSERT_EQ(ASN_dnSetting(&n, "cn = Hong,  ou=People,o=Example,c=KOR"), 0);
  EXPECT_EQ(text(&n, BVAPI_TEXT_UTF8), "cn=Hong,ou=People,o=Example,c=KO");
}

TEST_F(DnTest, UnknownOrUpperCaseTypesAddNothing) {
  Name n{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ASN_dnSetting(&n, "CN=Hong"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "pLine : CN=Hong\n");
  EXPECT_EQ(ASN_dnSetting(&n, ""), -1);
  EXPECT_EQ(ASN_dnSetting(nullptr, "cn=a"), -1);
  EXPECT_EQ(ASN_dnSetting(&n, nullptr), -1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(ASN_dnSetting(&n, "cn=a,l=Seoul,c=KR"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "pLine : l=Seoul\n");
  EXPECT_EQ(text(&n, BVAPI_TEXT_UTF8), "cn=a,c=KR");
}

TEST_F(DnTest, OverlongTextsAndValuesAreRefused) {
  Name n{};
  std::string huge = "cn=" + std::string(BVAPI_DN_TEXT_MAX, 'a');
  EXPECT_EQ(ASN_dnSetting(&n, huge.c_str()), -1);
  // A common name beyond the 384 octets of its UTF8String does not encode.
  std::string long_cn = "cn=" + std::string(385, 'a') + ",c=KR";
  testing::internal::CaptureStderr();
  EXPECT_EQ(ASN_dnSetting(&n, long_cn.c_str()), 28004);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "X520CommonName_PDU asn1Encode fail(28004)\n");
  EXPECT_EQ(e_errno, 28004);
  // Many RDNs: no fixed registry limit.
  std::string many;
  for (int i = 0; i < 120; ++i) many += "ou=u" + std::to_string(i) + ",";
  many += "c=KR";
  ASSERT_EQ(ASN_dnSetting(&n, many.c_str()), 0);
  EXPECT_EQ(text(&n, BVAPI_TEXT_UTF8), many);
}

TEST_F(DnTest, EucKrValuesBecomeUtf8AndComeBackInBothModes) {
  Name n{};
  std::string dn = std::string("cn=") + kHongEucKr;
  ASSERT_EQ(ASN_dnSetting(&n, dn.c_str()), 0);
  EXPECT_EQ(der_of(&n), kUtf8Korean);
  EXPECT_EQ(text(&n, BVAPI_TEXT_EUCKR), std::string("cn=") + kHongEucKr);
  EXPECT_EQ(text(&n, BVAPI_TEXT_UTF8), std::string("cn=") + kHongUtf8);
  // A UTF-8 value is taken as it is.
  Name m{};
  ASSERT_EQ(ASN_dnSetting(&m, (std::string("cn=") + kHongUtf8).c_str()), 0);
  EXPECT_EQ(der_of(&m), kUtf8Korean);
}

TEST_F(DnTest, BmpStringValuesAreShownInTheMode) {
  Name* n = name(kBmpKorean);
  EXPECT_EQ(text(n, BVAPI_TEXT_UTF8), std::string("cn=") + kHongUtf8);
  EXPECT_EQ(text(n, BVAPI_TEXT_EUCKR), std::string("cn=") + kHongEucKr);
}

TEST_F(DnTest, LabelsOfEveryKnownTypeAndOthers) {
  EXPECT_EQ(text(name(kLabels), BVAPI_TEXT_UTF8),
            "?\?=Dr,e=a@b.kr,dc=dc1,dnQulifier=q,serial=123,st=Road 1,l=Gangnam,s=Seoul,c=KR");
}

TEST_F(DnTest, SpecialCharactersAreEscapedAndPrintableBlanksSqueezed) {
  EXPECT_EQ(text(name(kEscape), BVAPI_TEXT_UTF8), "cn=a\\,b\\+c\\\"d\\\\e\\<f\\>g\\;h");
  EXPECT_EQ(text(name(kPrintBlanks), BVAPI_TEXT_UTF8), "cn=A B");
  // A multi-valued RDN: the later attribute first, joined by "+".
  EXPECT_EQ(text(name(kMultiAB), BVAPI_TEXT_UTF8), "ou=b+cn=a,c=KR");
}

TEST_F(DnTest, Utf8ModeShowsOnlyWellFormedUtf8) {
  char area[BVAPI_DN_VALUE_AREA];
  // A UTF8String with a stray byte, an overlong form and an encoded surrogate.
  Bytes bad = from_hex("0c0861ff62c080eda080");
  EXPECT_EQ(ASN_convertDN(bad.data(), static_cast<int32_t>(bad.size()), area, BVAPI_TEXT_UTF8), 0);
  EXPECT_STREQ(area, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // A TeletexString byte from 0x80 on: replaced in UTF-8 mode, kept in mode 1.
  Bytes t61 = from_hex("1403e96c65");
  EXPECT_EQ(ASN_convertDN(t61.data(), static_cast<int32_t>(t61.size()), area, BVAPI_TEXT_UTF8), 0);
  EXPECT_STREQ(area, "\xEF\xBF\xBDle");
  EXPECT_EQ(ASN_convertDN(t61.data(), static_cast<int32_t>(t61.size()), area, BVAPI_TEXT_EUCKR), 0);
  EXPECT_STREQ(area, "\xE9le");
  // Well-formed four-byte forms stay.
  Bytes emoji = from_hex("0c04f09f9880");
  EXPECT_EQ(ASN_convertDN(emoji.data(), static_cast<int32_t>(emoji.size()), area, BVAPI_TEXT_UTF8), 0);
  EXPECT_STREQ(area, "\xF0\x9F\x98\x80");
}

TEST_F(DnTest, ConvertDnWritesOneValue) {
  char area[BVAPI_DN_VALUE_AREA];
  Bytes v = from_hex("0c03612c62");  // UTF8String "a,b"
  EXPECT_EQ(ASN_convertDN(v.data(), static_cast<int32_t>(v.size()), area, 0), 0);
  EXPECT_STREQ(area, "a\\,b");
  // An embedded zero byte is shown, not taken as the end of the text.
  Bytes nul = from_hex("0c03610062");
  EXPECT_EQ(ASN_convertDN(nul.data(), static_cast<int32_t>(nul.size()), area, 0), 0);
  EXPECT_STREQ(area, "a\\00b");
  // Unknown value types and malformed elements give an empty text.
  Bytes seq = from_hex("a0020500");
  std::strcpy(area, "x");
  EXPECT_EQ(ASN_convertDN(seq.data(), static_cast<int32_t>(seq.size()), area, 0), 0);
  EXPECT_STREQ(area, "");
  Bytes cut = from_hex("0c0561");
  EXPECT_EQ(ASN_convertDN(cut.data(), static_cast<int32_t>(cut.size()), area, 0), 0);
  EXPECT_STREQ(area, "");
  // At most 200 value bytes, each of which may be escaped.
  Bytes many = from_hex("0c81fa");
  many.insert(many.end(), 250, ',');
  EXPECT_EQ(ASN_convertDN(many.data(), static_cast<int32_t>(many.size()), area, 0), 0);
  EXPECT_EQ(std::strlen(area), 400u);
  // A Korean value is cut at a character boundary (66 characters of 3 bytes).
  Bytes korean = from_hex("0c81fc");
  for (int i = 0; i < 84; ++i) korean.insert(korean.end(), {0xed, 0x99, 0x8d});
  EXPECT_EQ(ASN_convertDN(korean.data(), static_cast<int32_t>(korean.size()), area, 0), 0);
  EXPECT_EQ(std::strlen(area), 198u);
  EXPECT_EQ(ASN_convertDN(v.data(), 5, nullptr, 0), -1);
}

// A value whose bytes all grow when shown (zero bytes as "\\00", stray bytes
// as U+FFFD) still ends within the area, cut after a whole shown byte.
TEST_F(DnTest, ConvertDnNeverWritesPastItsArea) {
  struct Case {
    unsigned char tag, fill;
    int mode;
    std::string unit;
  };
  const Case cases[] = {
      {0x0c, 0x00, BVAPI_TEXT_UTF8, "\\00"},
      {0x13, 0x00, BVAPI_TEXT_EUCKR, "\\00"},
      {0x16, 0xff, BVAPI_TEXT_UTF8, "\xEF\xBF\xBD"},
      {0x04, 0x80, BVAPI_TEXT_UTF8, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    Bytes value = {c.tag, 0x81, 0xfa};
    value.insert(value.end(), 250, c.fill);
    std::string guarded(BVAPI_DN_VALUE_AREA + 1024, 'Z');
    EXPECT_EQ(ASN_convertDN(value.data(), static_cast<int32_t>(value.size()), guarded.data(), c.mode), 0);
    std::size_t n = std::strlen(guarded.c_str());
    ASSERT_LT(n, static_cast<std::size_t>(BVAPI_DN_VALUE_AREA)) << int(c.tag);
    EXPECT_EQ(guarded.find_first_not_of('Z', BVAPI_DN_VALUE_AREA), std::string::npos) << int(c.tag);
    std::string expected;
    while (expected.size() + c.unit.size() < BVAPI_DN_VALUE_AREA) expected += c.unit;
    EXPECT_EQ(guarded.substr(0, n), expected) << int(c.tag);
  }
}

TEST_F(DnTest, ExtractRdnRefusesWhatItCannotShow) {
  char* out = nullptr;
  Name choice{};
  choice.choice = 2;
  EXPECT_EQ(ASN_ExtractRdn(&choice, &out, 0), -1);
  EXPECT_EQ(ASN_ExtractRdn(nullptr, &out, 0), -1);
  EXPECT_EQ(out, nullptr);
  // U+0E01 (Thai) has no EUC-KR form: no text in mode 1, UTF-8 in mode 0.
  Name* n = name("300e310c300a06035504030c03e0b881");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(ASN_ExtractRdn(n, &out, BVAPI_TEXT_EUCKR), -1);
  EXPECT_EQ(ASN_ExtractRdn(n, &out, BVAPI_TEXT_UTF8), 0);
  EXPECT_STREQ(out, "cn=\xe0\xb8\x81");
  BV_free(out);
  // The empty Name is the empty text.
  EXPECT_EQ(text(name(kEmpty), 0), "");
}

struct CompareCase {
  const char* what;
  const char* a;
  const char* b;
  int expected;
};

class DnCompareTest : public DnTest, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(DnCompareTest, ComparesAsRfc5280) {
  const CompareCase& c = GetParam();
  Name* a = name(c.a);
  Name* b = name(c.b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ASN_dnCMP(a, b), c.expected) << c.what;
  EXPECT_EQ(ASN_dnCMP(b, a), c.expected) << c.what << " (swapped)";
  EXPECT_EQ(same_key(a, b), c.expected == 0) << c.what << " (keys)";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DnCompareTest,
    ::testing::Values(CompareCase{"same", kStandard, kStandard, 0},
                      CompareCase{"printable case", kPrintUpper, kPrintLower, 0},
                      CompareCase{"utf8 case", kUtf8Upper, kUtf8Lower, 0},
                      CompareCase{"printable against utf8", kPrintUpper, kUtf8Lower, 0},
                      CompareCase{"insignificant spaces", kPrintSpaces, kPrintLower, 0},
                      CompareCase{"other value", kPrintLower, kOther, -1},
                      CompareCase{"prefix", kCountryOnly, kPrintLower, -1},
                      CompareCase{"empty against one RDN", kEmpty, kCountryOnly, -1},
                      CompareCase{"empty against empty", kEmpty, kEmpty, 0},
                      CompareCase{"other type", kPrintLower, kTypeDiffers, -1},
                      CompareCase{"IA5 is compared octet for octet", kIa5Upper, kIa5Lower, -1},
                      CompareCase{"attribute order inside an RDN", kMultiAB, kMultiBA, 0},
                      CompareCase{"same types, other values", kMultiAB, kMultiSameType, -1}),
    [](const ::testing::TestParamInfo<CompareCase>& i) { return "case" + std::to_string(i.index); });

// RDNs of several attributes compare as sets with repeats: every attribute
// of one pairs off with a different, equal attribute of the other.
TEST_F(DnTest, MultiValuedRdnsCompareAttributeForAttribute) {
  using morv_test::Attribute;
  const auto cn = [](const char* v) { return morv_test::utf8_attribute(morv_test::oid_cn(), v); };
  const auto CN = [](const char* v) { return morv_test::printable_attribute(morv_test::oid_cn(), v); };
  const auto ou = [](const char* v) { return morv_test::utf8_attribute(morv_test::oid_ou(), v); };
  const Attribute ia5{morv_test::oid_cn(), morv_test::tlv(0x16, morv_test::bytes_of("a"))};
  // The highest one-octet tag: not a text type, so "a" under it is not cn=a.
  const Attribute tag_ff{morv_test::oid_cn(), morv_test::tlv(0xFF, morv_test::bytes_of("a"))};
  // A length of five octets: not an element the comparison reads.
  const Attribute broken{morv_test::oid_cn(), from_hex("0c850000000001")};
  // Large sets, as a hostile certificate may hold them in one RDN.
  const std::size_t n = 6000;
  std::vector<Attribute> many, reversed, one_differs, folded;
  std::vector<Attribute> half_x, one_more_x;
  for (std::size_t i = 0; i < n; ++i) {
    std::string v = "value " + std::to_string(i);
    many.push_back(cn(v.c_str()));
    std::string upper = "  VALUE   " + std::to_string(i) + " ";
    folded.push_back(CN(upper.c_str()));
    half_x.push_back(cn(i < n / 2 ? "x" : "y"));
    one_more_x.push_back(cn(i <= n / 2 ? "x" : "y"));
  }
  reversed.assign(many.rbegin(), many.rend());
  one_differs = reversed;
  one_differs[n / 3] = cn("value 6000");
  struct Case {
    const char* what;
    std::vector<Attribute> a, b;
    int expected;
  } cases[] = {
      {"duplicates in another order", {cn("a"), cn("a"), ou("b")}, {ou("b"), cn("a"), cn("a")}, 0},
      {"the same attributes, other multiplicities", {cn("a"), cn("a"), ou("b")}, {cn("a"), ou("b"), ou("b")}, -1},
      {"one duplicate fewer", {cn("a"), cn("a"), ou("b")}, {cn("a"), ou("b")}, -1},
      {"one type, values swapped", {cn("a"), cn("b")}, {cn("b"), cn("a")}, 0},
      {"one type, one value repeated", {cn("a"), cn("b")}, {cn("b"), cn("b")}, -1},
      {"repeats equal after case and blanks", {CN(" A "), cn("a"), ou("b c")}, {cn("a"), CN("A"), ou("B  C")}, 0},
      {"values under swapped types", {cn("a"), ou("b")}, {cn("b"), ou("a")}, -1},
      {"IA5String against UTF8String", {ia5, ou("b")}, {cn("a"), ou("b")}, -1},
      {"IA5String repeated", {ia5, ia5}, {ia5, ia5}, 0},
      {"tag 0xFF against UTF8String", {tag_ff, ou("b")}, {cn("a"), ou("b")}, -1},
      {"tag 0xFF repeated", {tag_ff, tag_ff}, {tag_ff, tag_ff}, 0},
      {"an unreadable value equals nothing", {broken, ou("b")}, {broken, ou("b")}, -1},
      {"an unreadable value against a good one", {broken, ou("b")}, {cn("a"), ou("b")}, -1},
      {"empty RDNs", {}, {}, 0},
      {"empty against one attribute", {}, {cn("a")}, -1},
      {"6000 attributes reversed", many, reversed, 0},
      {"6000 attributes, one differs", many, one_differs, -1},
      {"6000 attributes in other case and blanks", many, folded, 0},
      {"6000 repeats of two values, counts differ by one", half_x, one_more_x, -1},
  };
  for (const auto& c : cases) {
    morv_test::BuiltName a({{cn("KR")}, c.a});
    morv_test::BuiltName b({{cn("KR")}, c.b});
    EXPECT_EQ(ASN_dnCMP(a.get(), b.get()), c.expected) << c.what;
    EXPECT_EQ(ASN_dnCMP(b.get(), a.get()), c.expected) << c.what << " (swapped)";
    EXPECT_EQ(same_key(a.get(), b.get()), c.expected == 0) << c.what << " (keys)";
  }
}

// A Name's key followed by one RDN's record is the key of the Name with that
// RDN appended, compared as ASN_dnCMP compares: not of one whose last RDN's
// attributes stand in RDNs of their own.
TEST_F(DnTest, KeyOfANameWithOneMoreRdn) {
  const auto cn = [](const char* v) { return morv_test::utf8_attribute(morv_test::oid_cn(), v); };
  const auto CN = [](const char* v) { return morv_test::printable_attribute(morv_test::oid_cn(), v); };
  const auto ou = [](const char* v) { return morv_test::utf8_attribute(morv_test::oid_ou(), v); };
  morv_test::BuiltName base({{cn("KR")}, {ou("Dalvena")}});
  morv_test::BuiltName rdn({{ou("x"), CN("DP")}});
  morv_test::BuiltName longer({{CN("kr")}, {ou("Dalvena")}, {cn("dp"), ou("x")}});
  morv_test::BuiltName split({{cn("KR")}, {ou("Dalvena")}, {cn("dp")}, {ou("x")}});
  std::string joined, whole, other;
  ASSERT_TRUE(pki::dn::append_name_key(base.get(), joined));
  ASSERT_TRUE(pki::dn::append_rdn_key(rdn.get()->u.rdnSequence->value, joined));
  ASSERT_TRUE(pki::dn::append_name_key(longer.get(), whole));
  ASSERT_TRUE(pki::dn::append_name_key(split.get(), other));
  EXPECT_EQ(joined, whole);
  EXPECT_NE(joined, other);
  // An RDN holding a value that is not one element has no key.
  morv_test::BuiltName broken({{{morv_test::oid_cn(), from_hex("0c850000000001")}}});
  std::string none;
  EXPECT_FALSE(pki::dn::append_rdn_key(broken.get()->u.rdnSequence->value, none));
}

TEST_F(DnTest, CompareRefusesNull) {
  EXPECT_EQ(ASN_dnCMP(nullptr, name(kStandard)), -1);
  EXPECT_EQ(ASN_dnCMP(name(kStandard), nullptr), -1);
}

// The reversal as it was first written (the text searched again for its last
// comma, every piece appended with strcat): the reference for random texts.
char* reverse_by_search(char* text, char* area, const char* separator) {
  char* comma;
  while ((comma = std::strrchr(text, ',')) != nullptr) {
    char* part = comma + 1;
    while (*part == ',' || *part == ' ') ++part;
    std::strcat(area, part);
    std::strcat(area, separator);
    *comma = '\0';
  }
  std::strcat(area, text);
  return area;
}

// Runs ASN_dnReverse in an area of exactly the size its contract asks for
// (a write past it is caught under ASan); answers the area's text and sets
// `cut` to the text's octets afterwards.
std::string reverse(const std::string& text, const std::string& before, const char* separator, std::string* cut) {
  std::size_t commas = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
  std::size_t size = before.size() + text.size() + commas * std::strlen(separator) + 1;
  auto area = std::make_unique<char[]>(size);
  std::memcpy(area.get(), before.c_str(), before.size() + 1);
  std::vector<char> in(text.begin(), text.end());
  in.push_back('\0');
  EXPECT_EQ(ASN_dnReverse(in.data(), area.get(), separator), area.get());
  if (cut != nullptr) cut->assign(in.begin(), in.end());
  return std::string(area.get());
}

TEST(DnTextTest, ReverseJoinsRdnsBackwards) {
  struct Case {
    const char* text;
    const char* before;  // text already in the area
    const char* separator;
    const char* reversed;
  } cases[] = {
      {"cn=a, ou=b,,o=c", "", "|", "o=c||ou=b|cn=a"},
      {"", "", ",", ""},
      {"cn=a", "", ",", "cn=a"},
      {",cn=a", "", "|", "cn=a|"},
      {"cn=a,", "", "|", "|cn=a"},
      {",", "", "|", "|"},
      {",,,", "", "|", "|||"},
      {"a,   b", "", "|", "b|a"},
      {"a, \tb", "", "|", "\tb|a"},         // only blanks are skipped
      {"a ,b", "", "|", "b|a "},              // blanks before a comma stay
      {" a,b", "", "|", "b| a"},              // the first piece is kept as it is
      {"a,   ", "", "|", "|a"},
      {"cn=a\\,b,o=c", "", "|", "o=c|b|cn=a\\"},  // a backslash does not escape
      {"a,b", "x=1", "+", "x=1b+a"},
      {"a,b,c", "", "", "cba"},
      {"c=KR,o=Ex, ou=P, cn=Hong", "", ", ", "cn=Hong, ou=P, o=Ex, c=KR"},
  };
  for (const auto& c : cases) {
    std::string cut;
    EXPECT_EQ(reverse(c.text, c.before, c.separator, &cut), c.reversed) << c.text;
    // The text is cut at each of its commas.
    std::string expect_cut(c.text);
    std::replace(expect_cut.begin(), expect_cut.end(), ',', '\0');
    expect_cut.push_back('\0');
    EXPECT_EQ(cut, expect_cut) << c.text;
  }
  char text[] = "a,b";
  char area[8] = "";
  EXPECT_EQ(ASN_dnReverse(nullptr, area, ","), nullptr);
  EXPECT_EQ(ASN_dnReverse(text, nullptr, ","), nullptr);
  EXPECT_EQ(ASN_dnReverse(text, area, nullptr), nullptr);
}

TEST(DnTextTest, ReverseAgreesWithTheSearchingReversal) {
  const char alphabet[] = {',', ',', ' ', ' ', 'a', 'b', '=', '\\', '\t'};
  const char* separators[] = {"", ",", "|", ", ", "::"};
  uint32_t state = 20261213;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text, before;
    for (uint32_t n = next(40); n-- > 0;) text += alphabet[next(sizeof alphabet)];
    for (uint32_t n = next(4); n-- > 0;) before += 'x';
    const char* separator = separators[next(5)];
    std::size_t size = before.size() + 3 * text.size() + 1;
    std::vector<char> area(size, '\0'), in(text.begin(), text.end());
    std::copy(before.begin(), before.end(), area.begin());
    in.push_back('\0');
    std::vector<char> reference_in = in;
    reverse_by_search(reference_in.data(), area.data(), separator);
    std::string cut;
    EXPECT_EQ(reverse(text, before, separator, &cut), std::string(area.data())) << text;
    EXPECT_EQ(cut, std::string(reference_in.begin(), reference_in.end())) << text;
  }
}

TEST(DnTextTest, Utf8AndPrintableChecks) {
  struct Case {
    const char* hex;
    int utf8;
  } cases[] = {{"", 1},         {"41", 1},         {"c3a9", 1},   {"c3", 0},       {"80", 0},
               {"e0a080", 1},   {"e0a0", 0},       {"f09f9880", 1}, {"fe", 0},      {"c341", 0},
               {"f888808080", 1}, {"fc8480808080", 1}};
  for (const auto& c : cases) {
    Bytes b = from_hex(c.hex);
    EXPECT_EQ(IsUTF8(b.data(), static_cast<int>(b.size())), c.utf8) << c.hex;
  }
  EXPECT_EQ(IsPrintable("Hong Kil-dong (1) +/:=?.,'"), 1);
  EXPECT_EQ(IsPrintable(""), 1);
  EXPECT_EQ(IsPrintable("a@b"), 0);
  EXPECT_EQ(IsPrintable("a_b"), 0);
  EXPECT_EQ(IsPrintable(nullptr), 0);
}

}  // namespace
