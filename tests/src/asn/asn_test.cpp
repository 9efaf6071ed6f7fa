// The toolkit's ASN layer: world use count, error contexts and lines, the
// runtime wrappers, identifiers and algorithm maps, DigestInfo and the DER
// element helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asn/context.h"
#include "asn/site.h"
#include "asn1/types/messages.h"
#include "bvapi/asn.h"
#include "hex.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

bool world_up() { return _world->controlTable != nullptr; }

std::string text_of(const AsnContext* ctx) {
  std::vector<char> area(ASN_CONTEXT_SIZE, 0);
  EXPECT_EQ(ASN_GetErrMsg(ctx, area.data()), 0u);
  return std::string(area.data());
}

TEST(AsnWorld, UseCountOpensTheWorldOnceAndClosesItWithTheLastUse) {
  ASSERT_EQ(asn1Count, 0);
  ASSERT_FALSE(world_up());
  AsnContext* a = nullptr;
  AsnContext* b = nullptr;
  ASSERT_EQ(ASN_Init(&a), 0u);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(world_up());
  EXPECT_EQ(asn1GetEncodingRules(_world), ASN1_RULES_DER);
  EXPECT_EQ(asn1GetDecodingFlags(_world) & 0xA00u, 0xA00u);
  // A pointer that already holds a context is refused and changes no count.
  AsnContext* keep = a;
  EXPECT_EQ(ASN_Init(&a), ASN_ERR_CONTEXT);
  EXPECT_EQ(a, keep);
  EXPECT_EQ(asn1Count, 1);
  EXPECT_EQ(ASN_Init(nullptr), ASN_ERR_CONTEXT);
  ASSERT_EQ(ASN_Init(&b), 0u);
  EXPECT_EQ(asn1Count, 2);
  EXPECT_EQ(ASN_Release(&a), 0u);
  EXPECT_EQ(a, nullptr);
  EXPECT_TRUE(world_up());
  EXPECT_EQ(ASN_Release(&b), 0u);
  EXPECT_EQ(asn1Count, 0);
  EXPECT_FALSE(world_up());
  // Releasing nothing is harmless and the world opens again.
  EXPECT_EQ(ASN_Release(&b), 0u);
  EXPECT_EQ(ASN_Release(nullptr), 0u);
  EXPECT_EQ(asn1Count, 0);
  ASSERT_EQ(ASN_Init(&a), 0u);
  EXPECT_TRUE(world_up());
  ASN_Release(&a);
  EXPECT_FALSE(world_up());
}

class AsnContextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ASN_Init(&m_ctx), 0u); }
  void TearDown() override { ASN_Release(&m_ctx); }
  AsnContext* m_ctx = nullptr;
};

TEST_F(AsnContextTest, ErrorLinesHaveTheExactFormat) {
  struct Case {
    const char* file;
    const char* value;
    const char* message;
    uint32_t code;
    const char* expected;
  } cases[] = {
      {"a\\b\\c", nullptr, nullptr, 12001, "[ERROR]::M(c:12)::F()::(value)::(errmsg)::0x00002EE1"},
      {"src/BV2Asn_PriKey", "pPassword", "Invalid input data.", 26001,
       "[ERROR]::M(src/BV2Asn_PriKey:12)::F()::pPassword::Invalid input data.::0x00006591"},
      {"x\\", "v", "m", 0xFFFFFFFFu, "[ERROR]::M(:12)::F()::v::m::0xFFFFFFFF"},
  };
  for (const auto& c : cases) {
    AsnContext* ctx = nullptr;
    ASSERT_EQ(ASN_Init(&ctx), 0u);
    EXPECT_EQ(ASN_SetErrorMsg(ctx, "M", c.file, 12, "F()", c.value, c.code, c.message), 0u);
    EXPECT_EQ(std::string(ctx), std::string(c.expected) + "\n");
    EXPECT_EQ(text_of(ctx), c.expected);
    ASN_Release(&ctx);
  }
}

TEST_F(AsnContextTest, LinesAccumulateAndTheLastLineEndIsDropped) {
  ASSERT_EQ(ASN_SetErrorMsg(m_ctx, "M", "f", 1, "g", "a", 1, "one"), 0u);
  ASSERT_EQ(ASN_SetErrorMsg(m_ctx, "M", "f", 2, "g", "b", 2, "two"), 0u);
  EXPECT_EQ(text_of(m_ctx), "[ERROR]::M(f:1)::g::a::one::0x00000001\n[ERROR]::M(f:2)::g::b::two::0x00000002");
}

TEST_F(AsnContextTest, TheContextNeverOverflows) {
  std::string long_message(1100, 'x');
  EXPECT_EQ(ASN_SetErrorMsg(m_ctx, "M", "f", 1, "g", "v", 1, long_message.c_str()), ASN_ERR_LINE_TOO_LONG);
  EXPECT_STREQ(m_ctx, "");
  // The file name is bounded to 299 characters, so a huge one still fits.
  std::string long_file(5000, 'y');
  EXPECT_EQ(ASN_SetErrorMsg(m_ctx, "M", long_file.c_str(), 1, "g", "v", 1, "m"), 0u);
  EXPECT_EQ(std::strlen(m_ctx), std::string("[ERROR]::M(:1)::g::v::m::0x00000001\n").size() + 299);
  // Fill up: each accepted line fits whole, the first refused one is 28006,
  // and the text stays terminated inside the block.
  std::string message(150, 'm');
  int accepted = 0;
  uint32_t rc;
  while ((rc = ASN_SetErrorMsg(m_ctx, "M", "f", 1, "g", "v", 1, message.c_str())) == 0) ++accepted;
  EXPECT_EQ(rc, ASN_ERR_LINE_TOO_LONG);
  size_t used = strnlen(m_ctx, ASN_CONTEXT_SIZE);
  EXPECT_LT(used, static_cast<size_t>(ASN_CONTEXT_SIZE));
  EXPECT_GT(accepted, 0);
  // A short line still fits into what is left.
  size_t before = used;
  if (ASN_CONTEXT_SIZE - 1 - before > 40) {
    EXPECT_EQ(ASN_SetErrorMsg(m_ctx, "M", "f", 1, "g", "v", 1, "s"), 0u);
  }
  std::string text = text_of(m_ctx);
  EXPECT_EQ(text.size(), strnlen(m_ctx, ASN_CONTEXT_SIZE) - 1);
}

// A unit's site carries every field of its line; the writer puts each in
// its place, and a call may replace the message or the code of its site.
TEST_F(AsnContextTest, SitesWriteTheirLineThroughTheOneWriter) {
  constexpr pki::asn::Site kSite{{"Mod", "src\\Mod"}, 77, "Fn()", "pValue", "the message", 20003};
  EXPECT_EQ(pki::asn::write_error(m_ctx, kSite), 0u);
  EXPECT_EQ(pki::asn::write_error(m_ctx, kSite.with_message("runtime text")), 0u);
  e_errno = 0;
  EXPECT_EQ(pki::asn::fail(m_ctx, kSite.with_code(26007)), 26007u);
  EXPECT_EQ(e_errno, 26007);
  EXPECT_EQ(pki::asn::fail(m_ctx, kSite.with_message(nullptr)), 20003u);
  EXPECT_EQ(e_errno, 20003);
  EXPECT_EQ(text_of(m_ctx),
            "[ERROR]::Mod(Mod:77)::Fn()::pValue::the message::0x00004E23\n"
            "[ERROR]::Mod(Mod:77)::Fn()::pValue::runtime text::0x00004E23\n"
            "[ERROR]::Mod(Mod:77)::Fn()::pValue::the message::0x00006597\n"
            "[ERROR]::Mod(Mod:77)::Fn()::pValue::(errmsg)::0x00004E23");
  // Without a text nothing is written, but the code still reaches e_errno.
  EXPECT_EQ(pki::asn::write_error(nullptr, kSite), 0u);
  EXPECT_EQ(pki::asn::fail(nullptr, kSite.with_code(21003)), 21003u);
  EXPECT_EQ(e_errno, 21003);
}

TEST(AsnContextNull, GetErrMsgChecksItsArguments) {
  char area[ASN_CONTEXT_SIZE] = {};
  EXPECT_EQ(ASN_GetErrMsg(nullptr, area), 0u);
  EXPECT_STREQ(area, "asn is not init");
  EXPECT_EQ(ASN_GetErrMsg(nullptr, nullptr), ASN_UNKNOWN);
  char ctx[ASN_CONTEXT_SIZE] = {};
  EXPECT_EQ(ASN_GetErrMsg(ctx, nullptr), ASN_UNKNOWN);
  EXPECT_EQ(ASN_SetErrorMsg(nullptr, "M", "f", 1, "g", "v", 1, "m"), ASN_UNKNOWN);
  std::memset(area, 'z', sizeof area);
  EXPECT_EQ(ASN_GetErrMsg(ctx, area), 0u);  // an empty text copies nothing
  EXPECT_EQ(area[0], 'z');
}

TEST(AsnMaps, NumbersAndIdentifiers) {
  struct Sign {
    int sign, pkey, hash;
    const char* dotted;
  } signs[] = {
      {201, 700, 102, "1.2.840.113549.1.1.5"},  {203, 700, 104, "1.2.840.113549.1.1.11"},
      {204, 700, 105, "1.2.840.113549.1.1.12"}, {205, 700, 106, "1.2.840.113549.1.1.13"},
      {202, -1, -1, nullptr},                   {206, -1, -1, nullptr},
      {0, -1, -1, nullptr},
  };
  AsnContext* ctx = nullptr;
  ASSERT_EQ(ASN_Init(&ctx), 0u);
  char area[128];
  for (const auto& s : signs) {
    EXPECT_EQ(ASN_SignID2PkeyID(s.sign), s.pkey) << s.sign;
    EXPECT_EQ(ASN_SignID2HashID(s.sign), s.hash) << s.sign;
    const EncodedOid* oid = ASN_GetNum2OID(s.sign);
    if (s.dotted == nullptr) {
      EXPECT_EQ(oid, nullptr) << s.sign;
      continue;
    }
    ASSERT_NE(oid, nullptr);
    ASSERT_EQ(ASN_OIDToDotVal(oid, area, sizeof area), 0);
    EXPECT_STREQ(area, s.dotted);
    EXPECT_EQ(ASN_ObjID2SignID(oid), s.sign);
    EXPECT_EQ(ASN_ObjID2HashID(oid), -1);
  }
  struct Hash {
    int number;
    const char* dotted;
  } hashes[] = {{102, "1.3.14.3.2.26"},
                {103, "2.16.840.1.101.3.4.2.4"},
                {104, "2.16.840.1.101.3.4.2.1"},
                {105, "2.16.840.1.101.3.4.2.2"},
                {106, "2.16.840.1.101.3.4.2.3"},
                {700, "1.2.840.113549.1.1.1"}};
  for (const auto& h : hashes) {
    const EncodedOid* oid = ASN_GetNum2OID(h.number);
    ASSERT_NE(oid, nullptr) << h.number;
    ASSERT_EQ(ASN_OIDToDotVal(oid, area, sizeof area), 0);
    EXPECT_STREQ(area, h.dotted);
    EXPECT_EQ(ASN_ObjID2HashID(oid), h.number == 700 ? -1 : h.number);
    EXPECT_EQ(ASN_ObjID2SignID(oid), -1);
    EncodedOid back{0, nullptr};
    ASSERT_EQ(ASN_DotValToOID(h.dotted, &back), 0);
    EXPECT_EQ(ASN_oidcmp(&back, oid), 0);
    CL_MemFree(back.value);
  }
  // sha224WithRSAEncryption has no signature number.
  EncodedOid sha224rsa{0, nullptr};
  ASSERT_EQ(ASN_DotValToOID("1.2.840.113549.1.1.14", &sha224rsa), 0);
  EXPECT_EQ(ASN_ObjID2SignID(&sha224rsa), -1);
  CL_MemFree(sha224rsa.value);
  EXPECT_EQ(ASN_ObjID2SignID(nullptr), -1);
  EXPECT_EQ(ASN_GetNum2OID(101), nullptr);
  // A text that does not fit the area is refused, the area left empty.
  char small[8];
  EXPECT_EQ(ASN_OIDToDotVal(ASN_GetNum2OID(203), small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  ASN_Release(&ctx);
}

TEST(AsnOid, CopyAndCompare) {
  EncodedOid copy{0, nullptr};
  const EncodedOid* sha1 = ASN_GetNum2OID(102);
  ASN_oidcpy(&copy, sha1);
  ASSERT_NE(copy.value, nullptr);
  EXPECT_NE(copy.value, sha1->value);
  EXPECT_EQ(copy.value[copy.length], 0);
  e_errno = 99;
  EXPECT_EQ(ASN_oidcmp(&copy, sha1), 0);
  EXPECT_EQ(e_errno, 0);
  copy.value[copy.length - 1] ^= 1;
  EXPECT_EQ(ASN_oidcmp(&copy, sha1), 1);
  copy.value[copy.length - 1] ^= 1;
  copy.length--;
  EXPECT_EQ(ASN_oidcmp(&copy, sha1), 1);
  EXPECT_EQ(ASN_oidcmp(nullptr, sha1), 1);
  CL_MemFree(copy.value);
}

// DigestInfo prefixes of RFC 8017 section 9.2, note 1.
TEST(AsnEncodeSign, DigestInfoMatchesTheStandardPrefixes) {
  struct Case {
    int sign;
    size_t hash_length;
    const char* prefix;
  } cases[] = {
      {201, 20, "3021300906052b0e03021a05000414"},
      {203, 32, "3031300d060960864801650304020105000420"},
      {204, 48, "3041300d060960864801650304020205000430"},
      {205, 64, "3051300d060960864801650304020305000440"},
  };
  AsnContext* ctx = nullptr;
  ASSERT_EQ(ASN_Init(&ctx), 0u);
  for (const auto& c : cases) {
    Bytes hash(c.hash_length);
    for (size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<unsigned char>(i * 13 + c.sign);
    _UString in{static_cast<int32_t>(hash.size()), hash.data()};
    _UString out{0, nullptr};
    ASSERT_EQ(ASN_EncodeSign(c.sign, &in, &out), 0u) << c.sign;
    EXPECT_EQ(to_hex(out.value, static_cast<size_t>(out.length)), c.prefix + to_hex(hash));
    BVAPI_BIN_Reset(&out);
  }
  Bytes hash(32, 1);
  _UString in{32, hash.data()};
  _UString out{0, nullptr};
  for (int bad : {202, 206, 700, 0}) EXPECT_EQ(ASN_EncodeSign(bad, &in, &out), ASN_UNKNOWN) << bad;
  EXPECT_EQ(out.value, nullptr);
  EXPECT_EQ(ASN_EncodeSign(203, nullptr, &out), ASN_UNKNOWN);
  EXPECT_EQ(ASN_EncodeSign(203, &in, nullptr), ASN_UNKNOWN);
  ASN_Release(&ctx);
}

TEST(AsnWrappers, EncodeDecodeRoundTripAndFailures) {
  AsnContext* ctx = nullptr;
  ASSERT_EQ(ASN_Init(&ctx), 0u);
  Bytes der = from_hex("3021300906052b0e03021a05000414000102030405060708090a0b0c0d0e0f10111213");
  EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
  int pdu = PDU_DigestInfo;
  void* value = nullptr;
  ASSERT_EQ(FormatFreeDecode(&pdu, &in, &value), 0u);
  auto* info = static_cast<DigestInfo*>(value);
  EXPECT_EQ(info->digest.length, 20u);
  _UString out{0, nullptr};
  e_errno = 5;
  ASSERT_EQ(CL_GetEncodedPDU(PDU_DigestInfo, value, &out), 0u);
  EXPECT_EQ(e_errno, 0);
  EXPECT_EQ(to_hex(out.value, static_cast<size_t>(out.length)), to_hex(der));
  BVAPI_BIN_Reset(&out);
  EncodedBuffer enc{0, nullptr};
  ASSERT_EQ(ASN_Encode(PDU_DigestInfo, value, &enc), 0);
  EXPECT_EQ(to_hex(enc.value, static_cast<size_t>(enc.length)), to_hex(der));
  ASN_ResetAsn1Buf(&enc);
  EXPECT_EQ(enc.value, nullptr);
  EXPECT_EQ(enc.length, 0);
  ASN_ResetAsn1Buf(nullptr);
  void* copy = nullptr;
  ASSERT_EQ(ASN_copyPDU(_world, &copy, value, PDU_DigestInfo), 0);
  EXPECT_NE(ASN_cmpPDU(_world, value, copy, PDU_DigestInfo), 0);  // the schema has no compare entry
  EXPECT_EQ(ASN_freePDU(PDU_DigestInfo, copy), 0u);
  EXPECT_EQ(ASN_freePDU(PDU_DigestInfo, value), 0u);

  Bytes broken(der.begin(), der.end() - 3);
  EncodedBuffer bad{static_cast<int64_t>(broken.size()), broken.data()};
  value = nullptr;
  EXPECT_EQ(FormatFreeDecode(&pdu, &bad, &value), ASN_ERR_DECODE);
  EXPECT_EQ(value, nullptr);

  DigestInfo empty{};  // parameters present but empty: an ANY of length 0 is refused
  empty.digestAlgorithm.bit_mask = AlgorithmIdentifier_parameters_present;
  e_errno = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(CL_GetEncodedPDU(PDU_DigestInfo, &empty, &out), ASN_ERR_ENCODE);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(printed.empty());
  EXPECT_EQ(e_errno, static_cast<int32_t>(ASN_ERR_ENCODE));
  EXPECT_EQ(out.value, nullptr);
  ASN_Release(&ctx);
}

// The owner of decoded values: what decode() holds after each kind of input,
// and that every value it held is released exactly once (the sanitizer
// build reports a leak or a double free).
TEST(AsnDecodedValue, HoldsOnlyWhatDecodedAndReleasesItOnce) {
  ASSERT_EQ(ASN_Asn1Init(), 0u);
  const Bytes der = from_hex("3021300906052b0e03021a05000414000102030405060708090a0b0c0d0e0f10111213");
  const Bytes cut(der.begin(), der.end() - 3);
  struct Case {
    const char* name;
    const unsigned char* bytes;
    int64_t length;
    bool decoded;
  } cases[] = {
      {"whole DigestInfo", der.data(), static_cast<int64_t>(der.size()), true},
      {"cut DigestInfo", cut.data(), static_cast<int64_t>(cut.size()), false},
      {"null bytes", nullptr, 10, false},
      {"no bytes", der.data(), 0, false},
      {"negative length", der.data(), -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A value held from before is released by every decode, whatever comes.
    pki::asn::DecodedValue v(PDU_DigestInfo);
    ASSERT_EQ(v.decode(der.data(), static_cast<int64_t>(der.size())), 0);
    int rc = v.decode(c.bytes, c.length);
    EXPECT_EQ(rc == 0, c.decoded);
    if (c.bytes == nullptr || c.length <= 0) {
      EXPECT_EQ(rc, -1);
    }
    EXPECT_EQ(v.get() != nullptr, c.decoded);
    if (c.decoded) {
      EXPECT_EQ(v.as<DigestInfo>()->digest.length, 20u);
    }
  }

  {
    pki::asn::DecodedValue v(PDU_DigestInfo);
    ASSERT_EQ(v.decode(der.data(), static_cast<int64_t>(der.size())), 0);
    void* taken = v.release();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(v.get(), nullptr);
    void* copy = nullptr;
    ASSERT_EQ(ASN_copyPDU(_world, &copy, taken, PDU_DigestInfo), 0);
    v.reset(copy);  // handed over: released by the holder
    v.reset(copy);  // the same value again is kept, not released
    EXPECT_EQ(v.as<DigestInfo>()->digest.length, 20u);
    v.reset(taken);  // the copy goes, the first value is held
    EXPECT_EQ(v.get(), taken);
  }
  ASN_Asn1Release();
}

TEST(AsnWrappers, FreeListReleasesNodesAndAnswersMinusOne) {
  struct Node {
    Node* next;
    int payload;
  };
  Node* head = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto* n = static_cast<Node*>(BV_malloc(sizeof(Node)));
    n->next = head;
    n->payload = i;
    head = n;
  }
  EXPECT_EQ(ASN_FreeList(head, 159), -1);  // the nodes are gone (ASan would report a leak)
  EXPECT_EQ(ASN_FreeList(nullptr, 159), -1);
  EXPECT_EQ(ASN_FreeList(nullptr, 83), -1);
  CL_MemFree(nullptr);
}

TEST(AsnElement, GetReadsHeadersAndRefusesWhatRunsPastItsInput) {
  struct Case {
    const char* der;
    uint32_t result;
    const char* content;  // null: refused
  } cases[] = {
      {"02020080", 4, "80"},
      {"0202007f", 4, "007f"},
      {"020100", 3, "00"},
      {"030300abcd", 5, "abcd"},
      {"1e020041", 0, nullptr},          // BMPString: not in the table
      {"0400", 2, ""},
      {"0481020102", 5, "0102"},
      {"30820003010203", 7, "010203"},
      {"0485000000000100", 0, nullptr},  // five length octets
      {"0480", 0, nullptr},              // indefinite length
      {"0405010203", 0, nullptr},        // runs past its input
      {"04820100", 0, nullptr},          // length octets missing content
      {"0483", 0, nullptr},              // length octets missing
      {"0300", 0, nullptr},              // BIT STRING without unused-bits octet
      {"a0020500", 4, "0500"},
      {"04", 0, nullptr},
  };
  for (const auto& c : cases) {
    Bytes der = from_hex(c.der);
    const unsigned char* content = reinterpret_cast<const unsigned char*>(1);
    int32_t length = -7;
    uint32_t r = ASN_get(der.data(), der.size(), &content, &length);
    EXPECT_EQ(r, c.result) << c.der;
    if (c.content == nullptr) {
      EXPECT_EQ(content, nullptr) << c.der;
      EXPECT_EQ(length, -7) << c.der;
    } else {
      ASSERT_NE(content, nullptr) << c.der;
      EXPECT_EQ(to_hex(content, static_cast<size_t>(length)), c.content) << c.der;
    }
  }
  const unsigned char* content = nullptr;
  int32_t length = 0;
  EXPECT_EQ(ASN_get(nullptr, 10, &content, &length), 0u);
  EXPECT_EQ(content, nullptr);
  // A length beyond 2^31 is refused even with an "available" that large.
  Bytes huge = from_hex("0484ffffffff00");
  EXPECT_EQ(ASN_get(huge.data(), SIZE_MAX, &content, &length), 0u);
}

TEST(AsnElement, SetWritesMinimalDerThatGetReadsBack) {
  struct Case {
    const char* content;
    int tag;
    const char* expected;
  } cases[] = {
      {"00007f", 2, "02017f"}, {"80", 2, "02020080"},       {"000080", 2, "02020080"},
      {"0000", 2, "020100"},   {"abcd", 3, "030300abcd"},   {"", 4, "0400"},
      {"0102", 0x30, "30020102"},
  };
  for (const auto& c : cases) {
    Bytes in = from_hex(c.content);
    unsigned char dummy = 0;
    unsigned char out[64];
    uint32_t n = ASN_set(out, in.empty() ? &dummy : in.data(), static_cast<int32_t>(in.size()), c.tag);
    EXPECT_EQ(to_hex(out, n), c.expected) << c.content;
  }
  for (size_t size : {127u, 128u, 255u, 256u, 300u, 65535u, 65536u, 70000u, 16777216u}) {
    Bytes in(size, 0x5A);
    Bytes out(size + 6);
    uint32_t n = ASN_set(out.data(), in.data(), static_cast<int32_t>(size), 4);
    size_t header = size < 128 ? 2 : size < 256 ? 3 : size < 65536 ? 4 : size < 16777216 ? 5 : 6;
    ASSERT_EQ(n, size + header) << size;
    if (size == 300) {
      EXPECT_EQ(to_hex(out.data(), 4), "0482012c");
    }
    const unsigned char* content = nullptr;
    int32_t length = 0;
    EXPECT_EQ(ASN_get(out.data(), n, &content, &length), n) << size;
    EXPECT_EQ(length, static_cast<int32_t>(size));
    EXPECT_EQ(content, out.data() + header);
  }
  unsigned char out[8];
  EXPECT_EQ(ASN_set(out, nullptr, 3, 4), 0u);
}

TEST(AsnText, Bin2StrIsLowerCaseHex) {
  char* text = nullptr;
  unsigned char bytes[] = {0x00, 0xAB, 0x7F, 0xFF};
  bin2str(bytes, 4, &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "00ab7fff");
  BV_free(text);
  bin2str(bytes, 0, &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  BV_free(text);
}

}  // namespace
