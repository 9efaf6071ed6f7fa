// The schema as a whole: each PDU number 1..ASN1_PDU_COUNT is declared once
// (transcribed or placeholder), every slot of the PDU tables answers, and the
// copy dispatcher's case of every PDU has the shape the type calls for; the
// anonymous list copies work; every PDU survives random input.  That the
// routine names the interface fixes resolve is checked on the shared core
// (tests/core).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/engine.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "asn1/types/asn1_tables.h"
#include "asn1/types/certificates.h"
#include "asn1/types/directory.h"
#include "asn1/types/enrolment.h"
#include "asn1/values.h"
#include "hex.h"
#include "../route_check.h"

namespace {

using Bytes = std::vector<unsigned char>;


std::vector<std::string> schema_files() {
  std::vector<std::string> out;
  std::stringstream list(MORV_ASN1_SCHEMA_FILES);
  std::string item;
  while (std::getline(list, item, '|')) out.push_back(item);
  return out;
}

TEST(Schema, NamesEveryPduExactlyOnce) {
  std::map<int, int> seen;
  const std::regex pdu_attribute(R"((^|\s)pdu=(\d+)(\s|$))");
  const auto files = schema_files();
  ASSERT_EQ(files.size(), 4u);
  for (const std::string &path : files) {
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line;
    while (std::getline(in, line)) {
      const auto hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::smatch m;
      if (std::regex_search(line, m, pdu_attribute)) seen[std::stoi(m[2])]++;
    }
  }
  for (int n = 1; n <= ASN1_PDU_COUNT; n++) EXPECT_EQ(seen[n], 1) << "PDU " << n;
  EXPECT_EQ(seen.size(), static_cast<size_t>(ASN1_PDU_COUNT));
  EXPECT_EQ(asn1::types::kPduCount, ASN1_PDU_COUNT);
  // The generated tables agree: slot n - 1 is PDU n, the last slot is empty.
  for (int n = 1; n <= ASN1_PDU_COUNT; n++) {
    ASSERT_NE(asn1::types::kPduTypes[n - 1], nullptr) << n;
    EXPECT_EQ(asn1::types::kPduTypes[n - 1]->pdu, n);
    ASSERT_NE(asn1::types::kPduTypes[n - 1]->context, nullptr);
    EXPECT_NE(asn1::types::kPduTypes[n - 1]->context->component, nullptr);
    EXPECT_NE(_Decoders[n - 1], nullptr);
    EXPECT_NE(_Encoders[n - 1], nullptr);
    EXPECT_NE(_FreePDU[n - 1], nullptr);
  }
  EXPECT_EQ(_Decoders[ASN1_PDU_COUNT], nullptr);
  EXPECT_EQ(_Encoders[ASN1_PDU_COUNT], nullptr);
  EXPECT_EQ(_FreePDU[ASN1_PDU_COUNT], nullptr);
  EXPECT_EQ(pkix1, &_entry_points);
  EXPECT_EQ(_asn1_xapi_entries.copy, &_CPInformationFramework);
}

// Every member reachable from the PDUs carries the decoder's route its
// descriptor calls for; each route is taken somewhere.
TEST(Schema, GeneratedRoutesAgreeWithTheDescriptors) {
  const auto routes = route_check::check(asn1::types::kPduTypes, ASN1_PDU_COUNT);
  for (auto route : {asn1::engine::Route::kGeneral, asn1::engine::Route::kSequence,
                     asn1::engine::Route::kList, asn1::engine::Route::kLeaf,
                     asn1::engine::Route::kChoice, asn1::engine::Route::kAny}) {
    EXPECT_TRUE(routes.count(route)) << static_cast<int>(route);
  }
}

// The copy dispatcher's case of each PDU, by the shape of its value.
TEST(Schema, CopyShapesAgreeWithTheTypes) {
  const std::map<std::string, std::vector<int>> expected = {
      {"len16", {1, 23, 49, 50, 59, 60, 156, 267}},
      {"len32", {3, 114, 125, 130, 191, 209, 210, 243, 250, 259, 261}},
      {"bits", {4, 25, 145, 218}},
      {"units16", {207}},
      {"text", {7, 26, 27, 28, 29, 30, 31, 32, 38, 39, 43, 68, 219, 237, 239, 246, 260}},
      {"textarray", {69, 70, 71, 90, 91, 92, 95, 221, 222, 236, 238, 240, 241}},
      {"boolean", {247, 262, 266}},
      {"flat", {5,   13,  15,  20,  21,  24,  86,  87,  89,  93,  96,  97,  98,  99,  100,
                101, 102, 103, 105, 106, 107, 108, 109, 111, 126, 129, 143, 149, 150, 170,
                178, 182, 184, 185, 186, 248, 249, 251, 252, 253, 254, 255, 263, 264, 265}},
      {"routine", {10,  11,  22,  33,  34,  35,  36,  41,  42,  44,  45,  46,  47,  52,  53,
                   55,  57,  72,  73,  75,  76,  77,  78,  79,  80,  115, 117, 118, 127, 128,
                   133, 135, 166, 169, 194, 208, 211, 212, 213, 214, 215, 216, 217, 220, 223,
                   224, 225, 226, 227, 228, 229, 230, 231, 233, 234, 235, 244, 245, 256, 257,
                   258}},
      {"flatlist", {94, 112, 242}},
      {"list", {6, 9, 12, 16, 17, 18, 148, 154, 155, 158, 159, 171, 232}},
      {"record", {2,   8,   14,  19,  37,  40,  48,  51,  54,  56,  58,  61,  62,  63,  64,
                  65,  66,  67,  74,  81,  82,  83,  84,  85,  88,  104, 110, 113, 116, 119,
                  120, 121, 122, 123, 124, 131, 132, 134, 136, 137, 138, 139, 140, 141, 142,
                  144, 146, 147, 151, 152, 153, 157, 160, 161, 162, 163, 164, 165, 167, 168,
                  172, 173, 174, 175, 176, 177, 179, 180, 181, 183, 187, 188, 189, 190, 192,
                  193, 195, 196, 197, 198, 199, 200, 202, 203, 204, 205, 206}},
      {"opentype", {201}},
  };
  std::set<int> covered;
  for (const auto &[shape, pdus] : expected) {
    for (int n : pdus) {
      EXPECT_TRUE(covered.insert(n).second) << n;
      ASSERT_NE(asn1::types::kCopyShapes[n - 1], nullptr);
      EXPECT_EQ(asn1::types::kCopyShapes[n - 1], shape) << "PDU " << n;
    }
  }
  EXPECT_EQ(covered.size(), static_cast<size_t>(ASN1_PDU_COUNT));
}

class Slots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&m_world, pkix1), 0);
    ASSERT_EQ(asn1SetEncodingRules(&m_world, ASN1_RULES_DER), 0);
    ASSERT_EQ(asn1SetFlags(&m_world, 0xA00), 0);
  }
  void TearDown() override { asn1term(&m_world); }
  Asn1World m_world{};
};

// Every slot answers: a PDU not transcribed yet fails through the message
// path with code 25 on every operation; a transcribed one reports what is
// wrong with its input.  None is a null call.
TEST_F(Slots, EveryPduAnswers) {
  alignas(8) unsigned char zeros[4096] = {};
  unsigned char input[] = {0x05, 0x00};
  for (int n = 1; n <= ASN1_PDU_COUNT; n++) {
    SCOPED_TRACE(n);
    const bool placeholder = asn1::types::kPduTypes[n - 1]->kind == asn1::engine::Kind::kPlaceholder;
    int pdu = n;
    EncodedBuffer in{sizeof input, input};
    void *value = nullptr;
    const int rc = asn1Decode(&m_world, &pdu, &in, &value);
    if (placeholder) {
      EXPECT_EQ(value, nullptr);
      EXPECT_EQ(rc, 25);
      const std::string text = asn1GetErrMsg(&m_world);
      EXPECT_EQ(text.rfind("D0002S", 0), 0u) << text;
      EXPECT_NE(text.find("PDU #" + std::to_string(n)), std::string::npos) << text;
      EncodedBuffer out{0, nullptr};
      EXPECT_EQ(asn1Encode(&m_world, n, zeros, &out), 25);
      EXPECT_EQ(asn1FreePDU(&m_world, n, zeros), 25);
      void *copy = nullptr;
      EXPECT_EQ(asn1CpyValue(&m_world, n, zeros, &copy), 25);
      EXPECT_EQ(copy, nullptr);
    } else {
      // 05 00 is a value of some types (a NULL alternative); others refuse it.
      EXPECT_NE(rc, 25);
      if (rc == 0) {
        EXPECT_EQ(asn1FreePDU(&m_world, n, value), 0);
      } else {
        EXPECT_EQ(value, nullptr);
      }
    }
  }
}

// The copy routine of an anonymous SET OF (a name no type gives it): over an
// empty list it allocates a head and no node.
TEST(Schema, AnonymousListCopyOfAnEmptyList) {
  Asn1World world{};
  ASSERT_EQ(asn1init(&world, pkix1), 0);
  CriteriaSet empty = nullptr;
  void *head = _cp_setof3(&world, &empty, nullptr);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(*static_cast<CriteriaSet *>(head), nullptr);
  asn1Free(&world, head);
  asn1term(&world);
}

// Random trees of identifiers and lengths against every PDU: each decode
// fails with a message or gives a value that encodes (or refuses with a
// message), copies and frees cleanly; the ASan build watches the memory.
Bytes random_tree(std::mt19937 &rng, int depth) {
  static const unsigned char kTags[] = {0x30, 0x31, 0x02, 0x04, 0x03, 0x05, 0x06, 0x0c, 0x13,
                                        0x16, 0x17, 0x18, 0x1e, 0x01, 0x0a, 0xa0, 0xa1, 0xa2,
                                        0xa3, 0xa4, 0x80, 0x81, 0x82, 0x83, 0x86, 0x24, 0x2c};
  const unsigned char tag = kTags[rng() % sizeof kTags];
  Bytes content;
  if ((tag & 0x20) != 0 && depth < 7) {
    const int children = static_cast<int>(rng() % 4);
    for (int i = 0; i < children; i++) {
      const Bytes c = random_tree(rng, depth + 1);
      content.insert(content.end(), c.begin(), c.end());
    }
  } else if (tag == 0x06) {
    content = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01};
    content.resize(1 + rng() % content.size());
  } else if (tag == 0x17 || tag == 0x18) {
    const std::string t = tag == 0x17 ? "260102030405Z" : "20260102030405Z";
    content.assign(t.begin(), t.end());
  } else {
    const size_t n = rng() % 6;
    for (size_t i = 0; i < n; i++) content.push_back(static_cast<unsigned char>(rng() % 0x80));
  }
  Bytes out{tag};
  if (rng() % 16 == 0 && (tag & 0x20) != 0) {
    out.push_back(0x80);  // indefinite
    out.insert(out.end(), content.begin(), content.end());
    out.insert(out.end(), {0x00, 0x00});
    return out;
  }
  if (content.size() < 0x80) {
    out.push_back(static_cast<unsigned char>(content.size()));
  } else {
    out.insert(out.end(), {0x82, static_cast<unsigned char>(content.size() >> 8),
                           static_cast<unsigned char>(content.size())});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

class RandomTrees : public Slots, public ::testing::WithParamInterface<int> {};

TEST_P(RandomTrees, EveryPduSurvives) {
  // BER or DER rules; size constraints checked (flags 0) or not (0xA00).
  ASSERT_EQ(asn1SetEncodingRules(&m_world, GetParam() & 1 ? ASN1_RULES_BER : ASN1_RULES_DER), 0);
  ASSERT_EQ(asn1SetFlags(&m_world, GetParam() & 2 ? 0 : 0xA00), 0);
  std::mt19937 rng(ASN1_PDU_COUNT + GetParam());
  int decoded = 0;
  for (int n = 1; n <= ASN1_PDU_COUNT; n++) {
    SCOPED_TRACE(n);
    for (int i = 0; i < 400; i++) {
      const Bytes in = random_tree(rng, 0);
      int pdu = n;
      EncodedBuffer b{static_cast<int64_t>(in.size()), const_cast<unsigned char *>(in.data())};
      void *value = nullptr;
      if (asn1Decode(&m_world, &pdu, &b, &value) != 0) {
        EXPECT_EQ(value, nullptr);
        EXPECT_FALSE(std::string(asn1GetErrMsg(&m_world)).empty());
        continue;
      }
      decoded++;
      EncodedBuffer out{0, nullptr};
      if (asn1Encode(&m_world, n, value, &out) == 0) {
        // What was written decodes again and encodes to the same octets.
        const Bytes first(out.value, out.value + out.length);
        asn1FreeBuf(&m_world, out.value);
        int again_pdu = n;
        EncodedBuffer again{static_cast<int64_t>(first.size()),
                            const_cast<unsigned char *>(first.data())};
        void *second = nullptr;
        EXPECT_EQ(asn1Decode(&m_world, &again_pdu, &again, &second), 0)
            << asn1GetErrMsg(&m_world) << " " << morv_test::to_hex(in) << " -> "
            << morv_test::to_hex(first);
        if (second != nullptr) {
          EncodedBuffer out2{0, nullptr};
          EXPECT_EQ(asn1Encode(&m_world, n, second, &out2), 0) << asn1GetErrMsg(&m_world);
          if (out2.value != nullptr) {
            EXPECT_EQ(morv_test::to_hex(Bytes(out2.value, out2.value + out2.length)),
                      morv_test::to_hex(first));
            asn1FreeBuf(&m_world, out2.value);
          }
          asn1FreePDU(&m_world, n, second);
        }
      } else {
        EXPECT_FALSE(std::string(asn1GetErrMsg(&m_world)).empty());
      }
      void *copy = nullptr;
      EXPECT_EQ(asn1CpyValue(&m_world, n, value, &copy), 0);
      EXPECT_EQ(asn1FreePDU(&m_world, n, copy), 0);
      EXPECT_EQ(asn1FreePDU(&m_world, n, value), 0);
    }
  }
  EXPECT_GT(decoded, 1500) << decoded;
}

INSTANTIATE_TEST_SUITE_P(RulesAndFlags, RandomTrees, ::testing::Values(0, 1, 2, 3));

}  // namespace
