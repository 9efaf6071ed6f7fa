// The world: initialisation, termination, copies, rules, flags, the public
// encode and decode entries and the dispatchers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "test_world.h"

namespace {

using core_test::CountingAllocator;
using core_test::CountingHooks;
using core_test::FakeDrivers;

class World : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(asn1init(&w, pkix1), 0); }
  void TearDown() override { asn1term(&w); }
  Asn1World w{};
};

TEST(WorldInit, RefusedTablesLeaveNoExtensionBehind) {
  CountingHooks hooks;
  Asn1World w{};
  EXPECT_EQ(asn1init(nullptr, pkix1), 6);
  EXPECT_EQ(asn1init(&w, nullptr), 20);
  EXPECT_EQ(w.extension, nullptr);
  EXPECT_EQ(w.controlTable, nullptr);

  ControlTable table = *pkix1;
  table.version = 16;
  EXPECT_EQ(asn1init(&w, &table), 7);
  table = *pkix1;
  table.layout = 5;
  EXPECT_EQ(asn1init(&w, &table), 7);
  table = *pkix1;
  table.layout = 16;
  EXPECT_EQ(asn1init(&w, &table), 0);
  asn1term(&w);
  table = *pkix1;
  table.init = nullptr;
  EXPECT_EQ(asn1init(&w, &table), 21);
  EXPECT_EQ(w.extension, nullptr);
  EXPECT_EQ(w.controlTable, nullptr);

  // An extra entry table of another version installed by the initialiser.
  static XApiEntries bad_xapi;
  bad_xapi = _asn1_xapi_entries;
  bad_xapi.version = 3;
  table = *pkix1;
  table.init = [](Asn1World* world) {
    asn1InitXAPIentries(world, &bad_xapi);
    return 0;
  };
  EXPECT_EQ(asn1init(&w, &table), 7);
  EXPECT_EQ(w.extension, nullptr);

  CountingAllocator::fail_at = CountingAllocator::allocations + 1;
  EXPECT_EQ(asn1init(&w, pkix1), 8);
  EXPECT_EQ(w.controlTable, nullptr);
  EXPECT_EQ(CountingAllocator::live, 0);
}

TEST_F(World, InitialisedWithTheSchema) {
  EXPECT_EQ(w.controlTable, pkix1);
  EXPECT_EQ(w.encodingRules, ASN1_RULES_DER);
  EXPECT_EQ(w.encodingFlags, 0x200u);
  EXPECT_EQ(w.decodingFlags, 0x200u);
  EXPECT_EQ(w.extension->stringNestingLimit, 10);
  EXPECT_EQ(w.extension->nestingLimit, 64);
  int32_t bits = 0;
  const uint8_t* map = nullptr;
  asn1PrivateGetMoreFlags(&w, &bits, &map);
  EXPECT_EQ(bits, 12);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0], 0x09);  // BER and DER only
  EXPECT_TRUE(w.worldFlags & ASN1_WORLD_DER_SUPPORT);
  EXPECT_EQ(w.extension->xapi, &_asn1_xapi_entries);
  // A second bitmap is not installed over the generated one.
  static const uint8_t other[2] = {0xFF, 0xFF};
  asn1PrivateSetMoreFlags(&w, 16, other);
  asn1PrivateGetMoreFlags(&w, &bits, &map);
  EXPECT_EQ(bits, 12);
  EXPECT_EQ(asn1SetFlags(&w, 0xA00), 0);
  EXPECT_EQ(asn1GetEncodingFlags(&w), 0xA00u);
  EXPECT_EQ(asn1GetDecodingFlags(&w), 0xA00u);
}

TEST(WorldFlags, SettersNormaliseEachWord) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  struct Case {
    uint32_t in;
    int rc;
    uint32_t encoding;
    uint32_t decoding;
  } cases[] = {
      {0xA00, 0, 0xA00, 0xA00},
      {0, 0, 0x200, 0x200},
      {0x20, 13, 0x200, 0x220},
      {0x20000, 0, 0x20000, 0x20000},
      {0x20200, 0, 0x20000, 0x20000},
      {0x40000000, 0, 0x40400200, 0x40400200},
      {0x20000400, 0, 0x20000200, 0x20000200},
      {0x60000420, 13, 0x60400200, 0x60400220},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(asn1SetEncodingFlags(&w, c.in), c.rc);
    EXPECT_EQ(asn1GetEncodingFlags(&w), c.encoding);
    EXPECT_EQ(asn1SetDecodingFlags(&w, c.in), 0);
    EXPECT_EQ(asn1GetDecodingFlags(&w), c.decoding);
    EXPECT_EQ(asn1SetFlags(&w, c.in), c.rc);
    EXPECT_EQ(asn1GetEncodingFlags(&w), c.encoding);
    EXPECT_EQ(asn1GetDecodingFlags(&w), c.decoding);
  }
  EXPECT_EQ(asn1SetFlags(nullptr, 0), 6);
  EXPECT_EQ(asn1SetEncodingFlags(nullptr, 0), 6);
  EXPECT_EQ(asn1SetDecodingFlags(nullptr, 0), 6);
  EXPECT_EQ(asn1GetEncodingFlags(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(asn1GetDecodingFlags(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(asn1GetCompatibilityFlags(nullptr), ~uint64_t{0});
  EXPECT_EQ(asn1GetDebugFlags(nullptr), ~uint64_t{0});
  EXPECT_EQ(asn1SetCompatibilityFlags(&w, 0x1234), 0);
  EXPECT_EQ(asn1GetCompatibilityFlags(&w), 0x1234u);
  EXPECT_EQ(asn1GetDebugFlags(&w), 0u);
  asn1term(&w);
}

int linked_rc() { return asn1EncoderSlot(ASN1_RULES_BER) || asn1DecoderSlot(ASN1_RULES_BER) ? 0 : 23; }

TEST_F(World, EncodingRulesByNumber) {
  struct Case {
    int rules;
    int rc;
    bool stored;
  } cases[] = {
      {ASN1_RULES_BER, linked_rc(), true}, {ASN1_RULES_PER_ALIGNED, 23, true}, {ASN1_RULES_PER_UNALIGNED, 23, true},
      {ASN1_RULES_DER, linked_rc(), true}, {ASN1_RULES_ECN, 22, false},        {ASN1_RULES_XER, 23, true},
      {ASN1_RULES_CXER, 23, true},         {ASN1_RULES_CER, 23, true},         {ASN1_RULES_EXER, 23, true},
      {ASN1_RULES_OER, 23, true},          {10, 22, false},                    {-1, 22, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    w.encodingRules = 99;
    EXPECT_EQ(asn1SetEncodingRules(&w, c.rules), c.rc);
    EXPECT_EQ(w.encodingRules, c.stored ? c.rules : 99);
  }
  EXPECT_EQ(asn1SetEncodingRules(nullptr, 3), 6);
  // With the slots filled, BER and DER succeed; CER is not generated here.
  FakeDrivers drivers(core_test::dispatching_encoder, core_test::dispatching_decoder);
  EXPECT_EQ(asn1SetEncodingRules(&w, ASN1_RULES_BER), 0);
  EXPECT_EQ(asn1SetEncodingRules(&w, ASN1_RULES_DER), 0);
  EXPECT_EQ(asn1SetEncodingRules(&w, ASN1_RULES_CER), 23);
}

TEST_F(World, EntryErrorsOfEncodeAndDecode) {
  EncodedBuffer out{0, nullptr};
  unsigned char byte = 0x30;
  EncodedBuffer in{1, &byte};
  int value = 0;
  void* decoded = nullptr;
  int pdu = 1;
  EXPECT_EQ(asn1Encode(nullptr, 1, &value, &out), 6);
  EXPECT_EQ(asn1Decode(nullptr, &pdu, &in, &decoded), 6);

  EXPECT_EQ(asn1Encode(&w, 1, nullptr, &out), 6);
  EXPECT_STREQ(asn1GetErrMsg(&w), "E0006S: Unexpected NULL pointer as argument to encoder/decoder.\n");
  EXPECT_EQ(asn1Encode(&w, 1, &value, nullptr), 6);
  EncodedBuffer empty{0, nullptr};
  EXPECT_EQ(asn1Decode(&w, &pdu, &empty, &decoded), 6);
  EXPECT_STREQ(asn1GetErrMsg(&w), "D0006S: Unexpected NULL pointer as argument to encoder/decoder.\n");
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, nullptr), 6);
  EXPECT_EQ(asn1Decode(&w, nullptr, &in, &decoded), 6);

  // Rules that are not linked: the rule's name between single quotes.
  EXPECT_EQ(asn1SetEncodingRules(&w, ASN1_RULES_PER_ALIGNED), 23);
  EXPECT_EQ(asn1Encode(&w, 1, &value, &out), 23);
  EXPECT_STREQ(asn1GetErrMsg(&w), "E0103S: The requested encoding rules were not linked: 'PER'.\n");
  w.encodingRules = ASN1_RULES_XER;
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, &decoded), 23);
  EXPECT_STREQ(asn1GetErrMsg(&w), "D0103S: The requested encoding rules were not linked: 'XER'.\n");
  for (int rules : {static_cast<int>(ASN1_RULES_ECN), 10, -3}) {
    w.encodingRules = rules;
    EXPECT_EQ(asn1Encode(&w, 1, &value, &out), 22);
    EXPECT_STREQ(asn1GetErrMsg(&w), "E0100S: Unknown encoding rules were requested, use BER/DER/CER/PER/XER only.\n");
    EXPECT_EQ(asn1Decode(&w, &pdu, &in, &decoded), 22);
  }
  // DER from a schema generated without DER support.
  w.encodingRules = ASN1_RULES_DER;
  w.worldFlags &= ~ASN1_WORLD_DER_SUPPORT;
  EXPECT_EQ(asn1Encode(&w, 1, &value, &out), 23);
  EXPECT_STREQ(asn1GetErrMsg(&w),
               "E0118S: The encoder/decoder was generated without support for selected encoding rules:'DER'.\n");
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, &decoded), 23);
  EXPECT_STREQ(asn1GetErrMsg(&w),
               "D0118S: The encoder/decoder was generated without support for selected encoding rules:'DER'.\n");
  w.worldFlags |= ASN1_WORLD_DER_SUPPORT;

  // A world that was never initialised, or lost its extension.
  FakeDrivers drivers(core_test::dispatching_encoder, core_test::dispatching_decoder);
  Asn1World bare{};
  EXPECT_EQ(asn1Encode(&bare, 1, &value, &out), 20);
  EXPECT_STREQ(asn1GetErrMsg(&bare), "E0073S: Attempt made to pass a NULL control table pointer.\n");
  EXPECT_EQ(asn1Decode(&bare, &pdu, &in, &decoded), 20);
  Asn1WorldExtension* ext = w.extension;
  w.extension = nullptr;
  EXPECT_EQ(asn1Encode(&w, 1, &value, &out), 20);
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, &decoded), 20);
  w.extension = ext;
}

TEST_F(World, PduNumbersThroughTheDispatchers) {
  FakeDrivers drivers(core_test::dispatching_encoder, core_test::dispatching_decoder);
  // A zeroed area large enough for the record of any PDU.
  alignas(8) unsigned char value[4096] = {};
  EncodedBuffer out{0, nullptr};
  for (int pdu : {ASN1_PDU_COUNT + 1, 0, -5}) {
    EXPECT_EQ(asn1Encode(&w, pdu, &value, &out), 3);
    EXPECT_EQ(std::string(asn1GetErrMsg(&w)), "E0003S: PDU number not in range: " + std::to_string(pdu) + ".\n");
    unsigned char byte = 0x30;
    EncodedBuffer in{1, &byte};
    void* decoded = nullptr;
    int n = pdu;
    EXPECT_EQ(asn1Decode(&w, &n, &in, &decoded), 3);
    EXPECT_EQ(std::string(asn1GetErrMsg(&w)), "D0003S: PDU number not in range: " + std::to_string(pdu) + ".\n");
    EXPECT_EQ(decoded, nullptr);
    EXPECT_EQ(_fmInformationFramework(&w, pdu, value), 3);
  }
  // Every PDU 1..ASN1_PDU_COUNT answers through the message path until its type is built.
  for (int pdu = 1; pdu <= ASN1_PDU_COUNT; ++pdu) {
    const int rc = asn1Encode(&w, pdu, value, &out);
    if (rc == 25) {
      EXPECT_EQ(std::string(asn1GetErrMsg(&w)).rfind(
                    "E0002S: Data type has not been implemented yet; check PDU #" + std::to_string(pdu), 0),
                0u);
    } else if (rc == 0) {
      asn1Free(&w, w.outputAddress);  // the fake driver leaves the encoding there
      w.outputAddress = nullptr;
    }
    EXPECT_NE(rc, 3) << pdu;
  }
  EXPECT_EQ(_fmInformationFramework(&w, 1, nullptr), 0);  // nothing to release
}

// Drivers that record what the entries hand them.
struct Seen {
  void* value;
  int64_t area;
  uint32_t flags;
  uint64_t world_flags;
};
Seen g_seen;

int recording_decoder(Asn1World* world, int*, EncodedBuffer*, void** value, uint32_t flags) {
  g_seen = {*value, world->decodingOutputLength, flags, world->decodingFlags};
  world->decodingFlags = 0x12345;  // the entry puts the word back
  return 0;
}

int recording_encoder(Asn1World* world, int, void*, EncodedBuffer*, uint32_t flags) {
  g_seen = {nullptr, world->areaSize, flags, world->encodingFlags};
  world->encodingFlags = 0x12345;
  return 0;
}

TEST_F(World, DecodeAlignsTheCallersAreaAndDropsRelaxedBerForDer) {
  FakeDrivers drivers(recording_encoder, recording_decoder);
  alignas(8) unsigned char area[32];
  unsigned char byte = 0x30;
  EncodedBuffer in{1, &byte};
  int pdu = 1;
  void* value = area + 4;
  w.decodingOutputLength = 4;
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, &value), 1);
  EXPECT_STREQ(asn1GetErrMsg(&w), "D0001S: Output buffer too small; total buffer size: 4.\n");
  w.decodingOutputLength = 12;
  value = area + 4;
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, &value), 0);
  EXPECT_EQ(g_seen.value, area + 8);
  EXPECT_EQ(g_seen.area, 8);

  asn1SetDecodingFlags(&w, 0x400);
  value = nullptr;
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, &value), 0);
  EXPECT_EQ(g_seen.flags & 0x400, 0u);
  EXPECT_EQ(g_seen.world_flags & 0x400, 0u);
  EXPECT_EQ(w.decodingFlags, 0x600u);
  w.encodingRules = ASN1_RULES_BER;
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, &value), 0);
  EXPECT_EQ(g_seen.flags & 0x400, 0x400u);

  // Flags are held in 64 bits and handed over as 32; the entry restores them.
  w.encodingFlags = 0x100000A00ull;
  int v = 0;
  unsigned char buf[16];
  EncodedBuffer out{16, buf};
  EXPECT_EQ(asn1Encode(&w, 1, &v, &out), 0);
  EXPECT_EQ(g_seen.flags, 0xA00u);
  EXPECT_EQ(g_seen.area, 16);
  EXPECT_EQ(w.encodingFlags, 0xA00u);
}

TEST(WorldTerm, TwiceAndReleasingWhatTheWorldHolds) {
  CountingHooks hooks;
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  // An object-set table with owned blocks and lists, and a heap message.
  Asn1ObjectSetEntry entries[2] = {};
  entries[0].owned = mallocp(10);
  auto* node = static_cast<Asn1ObjectSetNode*>(mallocp(sizeof(Asn1ObjectSetNode)));
  node->next = static_cast<Asn1ObjectSetNode*>(mallocp(sizeof(Asn1ObjectSetNode)));
  node->next->next = nullptr;
  entries[1].nodes = node;
  EXPECT_EQ(asn1InitXObjectSetTable(&w, nullptr, 1, entries, 2, 0), 0);
  w.extension->heapMessage = static_cast<char*>(mallocp(1024));
  asn1term(&w);
  EXPECT_EQ(w.controlTable, nullptr);
  EXPECT_EQ(w.extension, nullptr);
  EXPECT_EQ(CountingAllocator::live, 0);
  asn1term(&w);
  asn1term(nullptr);
  EXPECT_EQ(CountingAllocator::live, 0);
}

TEST(WorldDup, CopiesSettingsIntoASecondWorld) {
  CountingHooks hooks;
  Asn1World a{};
  ASSERT_EQ(asn1init(&a, pkix1), 0);
  asn1SetFlags(&a, 0xA00);
  asn1SetCompatibilityFlags(&a, 7);
  a.userField = &a;
  Asn1World b{};
  EXPECT_EQ(asn1DupWorld(&a, &b), 0);
  EXPECT_EQ(b.controlTable, pkix1);
  EXPECT_NE(b.extension, a.extension);
  EXPECT_EQ(b.encodingRules, ASN1_RULES_DER);
  EXPECT_EQ(b.encodingFlags, 0xA00u);
  EXPECT_EQ(b.decodingFlags, 0xA00u);
  EXPECT_EQ(asn1GetCompatibilityFlags(&b), 7u);
  EXPECT_EQ(b.userField, &a);
  EXPECT_TRUE(b.worldFlags & ASN1_WORLD_DER_SUPPORT);
  asn1term(&b);
  EXPECT_EQ(a.extension->xapi, &_asn1_xapi_entries);
  asn1term(&a);
  EXPECT_EQ(CountingAllocator::live, 0);

  Asn1World bare{};
  EXPECT_EQ(asn1DupWorld(&bare, &b), 20);
  EXPECT_EQ(b.extension, nullptr);
  EXPECT_EQ(b.controlTable, nullptr);
  EXPECT_EQ(asn1DupWorld(nullptr, &b), 6);
  EXPECT_EQ(asn1DupWorld(&bare, nullptr), 6);
  ASSERT_EQ(asn1init(&a, pkix1), 0);
  CountingAllocator::fail_at = CountingAllocator::allocations + 1;
  EXPECT_EQ(asn1DupWorld(&a, &b), 8);
  EXPECT_EQ(b.extension, nullptr);
  asn1term(&a);
  EXPECT_EQ(CountingAllocator::live, 0);
}

}  // namespace

namespace {

// The BER/DER drivers linked by the schema's initialiser: numbers outside
// 1..ASN1_PDU_COUNT never reach a table slot.
TEST(WorldLinked, PduRangeThroughTheLinkedDrivers) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  ASSERT_NE(asn1EncoderSlot(ASN1_RULES_DER), nullptr);
  ASSERT_NE(asn1DecoderSlot(ASN1_RULES_DER), nullptr);
  EXPECT_EQ(asn1SetEncodingRules(&w, ASN1_RULES_DER), 0);
  EXPECT_EQ(asn1SetFlags(&w, 0xA00), 0);
  int value = 0;
  for (int pdu : {0, ASN1_PDU_COUNT + 1}) {
    EncodedBuffer out{0, nullptr};
    EXPECT_EQ(asn1Encode(&w, pdu, &value, &out), 3);
    EXPECT_EQ(std::string(asn1GetErrMsg(&w)), "E0003S: PDU number not in range: " + std::to_string(pdu) + ".\n");
    EXPECT_EQ(out.value, nullptr);
    unsigned char der[] = {0x30, 0x00};
    EncodedBuffer in{2, der};
    void* decoded = nullptr;
    int n = pdu;
    EXPECT_EQ(asn1Decode(&w, &n, &in, &decoded), 3);
    EXPECT_EQ(std::string(asn1GetErrMsg(&w)), "D0003S: PDU number not in range: " + std::to_string(pdu) + ".\n");
    EXPECT_EQ(decoded, nullptr);
  }
  EXPECT_EQ(w.encodingFlags, 0xA00u);
  EXPECT_EQ(w.decodingFlags, 0xA00u);

  // A control table of another version, or without its entries, is refused
  // at the entry with the drivers' API errors.
  ControlTable table = *pkix1;
  table.version = 16;
  w.controlTable = &table;
  EncodedBuffer out{0, nullptr};
  EXPECT_EQ(asn1Encode(&w, 1, &value, &out), 7);
  EXPECT_STREQ(asn1GetErrMsg(&w),
               "E0007S: The files generated by the ASN.1 compiler are incompatible with the runtime library "
               "version, 17.\n");
  table = *pkix1;
  table.decode = nullptr;
  unsigned char der[] = {0x30, 0x00};
  EncodedBuffer in{2, der};
  void* decoded = nullptr;
  int n = 1;
  EXPECT_EQ(asn1Decode(&w, &n, &in, &decoded), 21);
  EXPECT_STREQ(asn1GetErrMsg(&w), "D0074S: NULL function pointer in the control table.\n");
  w.controlTable = pkix1;
  asn1term(&w);
}

}  // namespace
