// Decoded values in arenas: few allocations per value, and the memory
// interface of a value made of separate blocks kept (fields released,
// replaced or detached by the caller, release in any order, failing
// allocations), with the counting allocator behind the hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "arena.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/values.h"
#include "hex.h"
#include "test_world.h"

namespace {

using core_test::CountingAllocator;
using core_test::CountingHooks;

// A Name (PDU 72) of five RDNs, one of them with two attributes.
const char kNameDer[] =
    "3082010e310b3009060355040613024b5231143012060355040a0c0b4578616d706c65204f72673122300f060355040b"
    "0c08556e6974204f6e65300f060355040b1308556e69742054776f3181a83081a506035504030c819d54657374657220"
    "787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878"
    "787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878"
    "787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878"
    "787878787878311a301806092a864886f70d010901160b6140622e6578616d706c65";
constexpr int kPduName = 72;

class Arena : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(asn1init(&w, pkix1), 0);
    ASSERT_EQ(asn1SetFlags(&w, 0xA00), 0);
    der = morv_test::from_hex(kNameDer);
    baseline = CountingAllocator::live;
    arenas = asn1::arena::registered_arenas();
  }
  void TearDown() override {
    asn1::arena::set_chunk_size_for_tests(0);
    asn1term(&w);
  }
  Name *decode() {
    EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
    int pdu = kPduName;
    void *value = nullptr;
    EXPECT_EQ(asn1Decode(&w, &pdu, &in, &value), 0) << asn1GetErrMsg(&w);
    return static_cast<Name *>(value);
  }
  std::string encode(Name *name) {
    EncodedBuffer out{0, nullptr};
    EXPECT_EQ(asn1Encode(&w, kPduName, name, &out), 0) << asn1GetErrMsg(&w);
    std::string hex = morv_test::to_hex(out.value, static_cast<size_t>(out.length));
    asn1FreeBuf(&w, out.value);
    return hex;
  }
  // Nothing of the value left: every block back with the allocator (the
  // counting allocator releases only blocks it handed out), no arena left.
  void expect_all_released() {
    EXPECT_EQ(CountingAllocator::live, baseline);
    EXPECT_EQ(asn1::arena::registered_arenas(), arenas);
  }

  CountingHooks hooks;
  Asn1World w{};
  std::vector<unsigned char> der;
  long baseline = 0;
  size_t arenas = 0;
};

TEST_F(Arena, ValueTakesOneBlockAndGoesWithAsn1FreePdu) {
  CountingAllocator::reset();
  Name *name = decode();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(CountingAllocator::allocations, 1);
  EXPECT_EQ(asn1::arena::registered_arenas(), arenas + 1);
  EXPECT_EQ(encode(name), kNameDer);
  EXPECT_EQ(asn1FreePDU(&w, kPduName, name), 0);
  expect_all_released();
}

// Small chunks: the value spreads over many; every chunk's allocation failing
// in turn gives code 8 and leaves nothing behind, and the value decoded whole
// still encodes to its input.
TEST_F(Arena, EveryFailingChunkLeavesNothing) {
  asn1::arena::set_chunk_size_for_tests(32);
  CountingAllocator::reset();
  Name *name = decode();
  ASSERT_NE(name, nullptr);
  const long chunks = CountingAllocator::allocations;
  EXPECT_GT(chunks, 10);
  EXPECT_EQ(encode(name), kNameDer);
  EXPECT_EQ(asn1FreePDU(&w, kPduName, name), 0);
  expect_all_released();
  for (long n = 1; n <= chunks; ++n) {
    SCOPED_TRACE(n);
    CountingAllocator::reset();
    CountingAllocator::fail_at = n;
    EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
    int pdu = kPduName;
    void *value = nullptr;
    EXPECT_EQ(asn1Decode(&w, &pdu, &in, &value), 8);
    EXPECT_EQ(value, nullptr);
    expect_all_released();
  }
  CountingAllocator::fail_at = 0;
}

// A field released on its own and replaced by a block of the caller's:
// asn1FreePDU releases the new block and the arena.
TEST_F(Arena, FieldReplacedAfterDecode) {
  Name *name = decode();
  ASSERT_NE(name, nullptr);
  AttributeTypeAndValue &country = name->u.rdnSequence->value->value;
  ASSERT_EQ(country.value.length, 4u);
  asn1FreeBuf(&w, country.value.value);
  auto *block = static_cast<unsigned char *>(asn1Malloc(&w, 4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "\x13\x02US", 4);
  country.value.value = block;
  const std::string hex = encode(name);
  EXPECT_EQ(hex.substr(0, 30), "3082010e310b300906035504061302");
  EXPECT_EQ(hex.substr(30, 4), "5553");
  EXPECT_EQ(asn1FreePDU(&w, kPduName, name), 0);
  expect_all_released();
}

// A list node detached from the value outlives asn1FreePDU and goes with the
// caller's own release.
TEST_F(Arena, DetachedPartOutlivesTheValue) {
  Name *name = decode();
  ASSERT_NE(name, nullptr);
  RDNSequence_node *first = name->u.rdnSequence;
  RDNSequence_node *second = first->next;
  first->next = second->next;
  second->next = nullptr;
  EXPECT_EQ(asn1FreePDU(&w, kPduName, name), 0);
  EXPECT_NE(CountingAllocator::live, baseline);
  // The detached RDN (organizationName "Example Org") is intact.
  const AttributeTypeAndValue &org = second->value->value;
  ASSERT_EQ(org.value.length, 13u);
  EXPECT_EQ(std::memcmp(org.value.value + 2, "Example Org", 11), 0);
  asn1FreeBuf(&w, org.value.value);
  asn1FreeBuf(&w, org.type.value);
  asn1FreeBuf(&w, second->value);
  asn1FreeBuf(&w, second);
  expect_all_released();
}

// Released block by block, the record first, as a value of separate blocks
// could be.
TEST_F(Arena, ReleasedBlockByBlockInAnyOrder) {
  Name *name = decode();
  ASSERT_NE(name, nullptr);
  std::vector<void *> blocks;
  for (RDNSequence_node *n = name->u.rdnSequence; n != nullptr; n = n->next) {
    blocks.push_back(n);
    for (RelativeDistinguishedName_node *a = n->value; a != nullptr; a = a->next) {
      blocks.push_back(a);
      blocks.push_back(a->value.type.value);
      blocks.push_back(a->value.value.value);
    }
  }
  asn1Free(&w, name);
  for (void *b : blocks) {
    EXPECT_NE(CountingAllocator::live, baseline);
    asn1FreeMemory(&w, b);
  }
  expect_all_released();
}

// Two values at once, each freed with the other's blocks untouched.
TEST_F(Arena, ValuesAreIndependent) {
  Name *a = decode();
  Name *b = decode();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(asn1::arena::registered_arenas(), arenas + 2);
  EXPECT_EQ(asn1FreePDU(&w, kPduName, a), 0);
  EXPECT_EQ(encode(b), kNameDer);
  EXPECT_EQ(asn1FreePDU(&w, kPduName, b), 0);
  expect_all_released();
}

// A value decoded into the caller's area takes nothing from the allocator.
TEST_F(Arena, CallersAreaKeepsNoArena) {
  std::vector<unsigned char> area(4096);
  EncodedBuffer in{static_cast<int64_t>(der.size()), der.data()};
  int pdu = kPduName;
  void *value = area.data();
  w.decodingOutputLength = static_cast<int64_t>(area.size());
  CountingAllocator::reset();
  ASSERT_EQ(asn1Decode(&w, &pdu, &in, &value), 0) << asn1GetErrMsg(&w);
  EXPECT_EQ(CountingAllocator::allocations, 0);
  EXPECT_EQ(asn1::arena::registered_arenas(), arenas);
  EXPECT_EQ(encode(static_cast<Name *>(value)), kNameDer);
}

#if defined(__SANITIZE_ADDRESS__)
// The gaps between blocks and a block released on its own stay poisoned, so
// the sanitizer still sees overflows and uses after release in a chunk.
TEST_F(Arena, SanitizerSeesOverflowAndUseAfterRelease) {
  Name *name = decode();
  ASSERT_NE(name, nullptr);
  unsigned char *octets = name->u.rdnSequence->value->value.value.value;
  EXPECT_DEATH(
      {
        volatile unsigned char *p = octets;
        p[8] = 1;
      },
      "use-after-poison");
  asn1FreeBuf(&w, octets);
  EXPECT_DEATH(
      {
        volatile unsigned char *p = octets;
        p[0] = 1;
      },
      "use-after-poison");
  name->u.rdnSequence->value->value.value = Asn1Any{0, nullptr};
  EXPECT_EQ(asn1FreePDU(&w, kPduName, name), 0);
  expect_all_released();
}
#endif

}  // namespace
