// Decoded values in arenas: few allocations per value, and the memory
// interface of a value made of separate blocks kept (fields released,
// replaced or detached by the caller, release in any order, failing
// allocations), with the counting allocator behind the hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arena.h"
#include "asn1/errors.h"
#include "asn1/memory.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/values.h"
#include "hex.h"
#include "names.h"
#include "test_world.h"

namespace {

using core_test::CountingAllocator;
using core_test::CountingHooks;
using core_test::kNameDer;
using core_test::kPduName;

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

// A self-signed P-256 certificate: version, extensions (one critical) and
// absent unique identifiers, an AlgorithmIdentifier without parameters.
const char kCertificateDer[] =
    "308201c230820167a00302010202142830bc9730aa3286871a1cbe14e0040cb5ca7a19300a06082a8648ce3d04030230"
    "31310b3009060355040613024b5231133011060355040a0c0a4172656e612054657374310d300b06035504030c047761"
    "6c6b301e170d3236313231323233333832395a170d3237303131313233333832395a3031310b3009060355040613024b"
    "5231133011060355040a0c0a4172656e612054657374310d300b06035504030c0477616c6b3059301306072a8648ce3d"
    "020106082a8648ce3d03010703420004b6ffdbb4927c4a221c8099fb401f6d470db91e258f06aa1a84cbb512acab8d22"
    "ec5b2849494a6cb2d65ff93d694031e8dac596ffff658cd93db68ffd64f93eb5a35d305b301d0603551d0e04160414e6"
    "744e3ac3938147bdeb34ce84157eb28e976450301f0603551d23041830168014e6744e3ac3938147bdeb34ce84157eb2"
    "8e976450300e0603551d0f0101ff04040302078030090603551d1304023000300a06082a8648ce3d0403020349003046"
    "022100b45da6d7b38ea3b21042001bdbdc6dd494f9251780d9cceec234bdbbc2377aa002210097f2e804de8ec95a003e"
    "9f3c25ee1dde69cf4c8c2cd2b8c67a05f0d64e81b062";

// Certificates (PDU 77): the certificate held by pointer, then a list of the
// same certificate twice.
std::string certificates_hex() {
  const std::string cert = kCertificateDer;  // 454 octets
  const std::string path = "308203" "8c" + cert + cert;  // 908 octets of contents
  return "308205" "56" + cert + path;  // 454 + 912
}

// The release walk of values with records held by pointer, lists, CHOICEs
// and OPTIONAL components, in one chunk and spread over many (blocks beyond
// the newest chunk are released another way than those in it).
class ArenaWalk : public Arena, public ::testing::WithParamInterface<size_t> {
 protected:
  void *decode_as(int pdu_number, const std::string &hex) {
    asn1::arena::set_chunk_size_for_tests(GetParam());
    input = morv_test::from_hex(hex.c_str());
    EncodedBuffer in{static_cast<int64_t>(input.size()), input.data()};
    int pdu = pdu_number;
    void *value = nullptr;
    EXPECT_EQ(asn1Decode(&w, &pdu, &in, &value), 0) << asn1GetErrMsg(&w);
    return value;
  }
  std::string encode_as(int pdu, void *value) {
    EncodedBuffer out{0, nullptr};
    EXPECT_EQ(asn1Encode(&w, pdu, value, &out), 0) << asn1GetErrMsg(&w);
    std::string hex = morv_test::to_hex(out.value, static_cast<size_t>(out.length));
    asn1FreeBuf(&w, out.value);
    return hex;
  }
  std::vector<unsigned char> input;
};

TEST_P(ArenaWalk, ValueWithRecordByPointerGoesWhole) {
  auto *certs = static_cast<Certificates *>(decode_as(PDU_Certificates, certificates_hex()));
  ASSERT_NE(certs, nullptr);
  ASSERT_NE(certs->userCertificate, nullptr);
  EXPECT_EQ(encode_as(PDU_Certificates, certs), certificates_hex());
  EXPECT_EQ(asn1FreePDU(&w, PDU_Certificates, certs), 0);
  expect_all_released();
}

// The record held by pointer, detached, outlives its container and goes as a
// value of its own.
TEST_P(ArenaWalk, DetachedRecordOutlivesItsContainer) {
  auto *certs = static_cast<Certificates *>(decode_as(PDU_Certificates, certificates_hex()));
  ASSERT_NE(certs, nullptr);
  Certificate *user = certs->userCertificate;
  certs->userCertificate = nullptr;
  EXPECT_EQ(asn1FreePDU(&w, PDU_Certificates, certs), 0);
  EXPECT_NE(CountingAllocator::live, baseline);
  EXPECT_EQ(encode_as(PDU_Certificate, user), kCertificateDer);
  EXPECT_EQ(asn1FreePDU(&w, PDU_Certificate, user), 0);
  expect_all_released();
}

// Blocks of the caller's put inside an OPTIONAL component (an extension's
// value) and in a list element go with the value; a present OPTIONAL
// component without blocks (critical) and absent ones are passed over.
TEST_P(ArenaWalk, CallersBlocksInOptionalPartsGoWithTheValue) {
  auto *cert = static_cast<Certificate *>(decode_as(PDU_Certificate, kCertificateDer));
  ASSERT_NE(cert, nullptr);
  TBSCertificate &tbs = cert->tbsCertificate;
  ASSERT_TRUE(tbs.bit_mask & TBSCertificate_extensions_present);
  ASSERT_FALSE(tbs.bit_mask & TBSCertificate_issuerUniqueID_present);
  Extensions_node *third = tbs.extensions->next->next;
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(third->value.bit_mask & Extension_critical_present);
  asn1FreeBuf(&w, third->value.extnValue.value);
  auto *value = static_cast<unsigned char *>(asn1Malloc(&w, 4));
  ASSERT_NE(value, nullptr);
  std::memcpy(value, "\x03\x02\x05\xa0", 4);
  third->value.extnValue.value = value;
  auto *oid = static_cast<unsigned char *>(asn1Malloc(&w, 3));
  ASSERT_NE(oid, nullptr);
  std::memcpy(oid, "\x55\x04\x03", 3);
  asn1FreeBuf(&w, tbs.subject.u.rdnSequence->value->value.type.value);
  tbs.subject.u.rdnSequence->value->value.type.value = oid;
  const std::string hex = encode_as(PDU_Certificate, cert);
  EXPECT_NE(hex.find("0603550403130"), std::string::npos);  // the subject's new first type
  EXPECT_NE(hex.find("0101ff0404030205a0"), std::string::npos);
  EXPECT_EQ(asn1FreePDU(&w, PDU_Certificate, cert), 0);
  expect_all_released();
}

// Absent DEFAULT components hold the shared default value (whose pointers
// are constants): the walk passes them over and releases present ones.
TEST_P(ArenaWalk, AbsentDefaultsAreNotReleased) {
  const char *const cases[] = {
      "3000",                                                  // every component absent
      "3011a00f300d06096086480165030402010500",                // hashAlgorithm SHA-256
      "3016a00f300d06096086480165030402010500a203020120",      // and saltLength 32
      "3005a203020120",                                        // saltLength 32 only
  };
  for (const char *hex : cases) {
    SCOPED_TRACE(hex);
    void *params = decode_as(PDU_RSASSA_PSS_params, hex);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(encode_as(PDU_RSASSA_PSS_params, params), hex);
    EXPECT_EQ(asn1FreePDU(&w, PDU_RSASSA_PSS_params, params), 0);
    expect_all_released();
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, ArenaWalk, ::testing::Values(size_t{0}, size_t{32}),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                           return info.param == 0 ? std::string("OneChunk")
                                                  : std::string("ChunksOf32");
                         });

// An object of the caller's made before the thread's first decoding releases
// a certificate, and decodes and releases another, when the thread ends:
// after whatever the runtime set up for the thread on its first decoding and
// release has gone (the same holds for objects that go when the process
// ends).
struct ThreadExitWork {
  Asn1World *world = nullptr;
  void *held = nullptr;  // a certificate
  const std::vector<unsigned char> *der = nullptr;  // of the certificate
  int free_held = -1;
  int decode_again = -1;
  int free_again = -1;
};

struct ReleasedAtThreadExit {
  ThreadExitWork *work = nullptr;
  ~ReleasedAtThreadExit() {
    if (work == nullptr) return;
    work->free_held = asn1FreePDU(work->world, PDU_Certificate, work->held);
    EncodedBuffer in{static_cast<int64_t>(work->der->size()),
                     const_cast<unsigned char *>(work->der->data())};
    int pdu = PDU_Certificate;
    void *value = nullptr;
    work->decode_again = asn1Decode(work->world, &pdu, &in, &value);
    if (work->decode_again == 0) work->free_again = asn1FreePDU(work->world, PDU_Certificate, value);
  }
};

TEST_F(Arena, ValueReleasedAndDecodedWhenTheThreadEnds) {
  ThreadExitWork work;
  work.world = &w;
  const std::vector<unsigned char> cert = morv_test::from_hex(kCertificateDer);
  work.der = &cert;
  std::thread worker([&] {
    // Made before the thread's first decoding: it goes after what that
    // decoding set up for the thread.
    thread_local ReleasedAtThreadExit at_exit;
    EncodedBuffer in{static_cast<int64_t>(cert.size()), const_cast<unsigned char *>(cert.data())};
    int pdu = PDU_Certificate;
    ASSERT_EQ(asn1Decode(&w, &pdu, &in, &work.held), 0) << asn1GetErrMsg(&w);
    // A Name decoded and released last: the type released and decoded at
    // the end is not the one asked last.
    Name *name = decode();
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(asn1FreePDU(&w, kPduName, name), 0);
    at_exit.work = &work;
  });
  worker.join();
  EXPECT_EQ(work.free_held, 0);
  EXPECT_EQ(work.decode_again, 0);
  EXPECT_EQ(work.free_again, 0);
  expect_all_released();
}

// A world duplicated while its source is decoding (here from the source's
// allocation hook, as the first chunk is taken) starts with no decoding of
// its own under way: a copy made in it takes blocks of its own, and every
// value goes whole.
Asn1World *g_duplicate = nullptr;
bool g_duplicated = false;

void *duplicating_allocation(Asn1World *world, size_t size) {
  if (!g_duplicated) {
    g_duplicated = true;
    EXPECT_EQ(asn1DupWorld(world, g_duplicate), 0);
  }
  return asn1UserMalloc(world, size);
}

TEST_F(Arena, WorldDuplicatedDuringADecodingTakesNoArenaState) {
  Asn1World dup{};
  g_duplicate = &dup;
  g_duplicated = false;
  asn1SetUserMallocFreeRealloc(&w, duplicating_allocation, asn1UserFree, asn1UserRealloc);
  Name *name = decode();
  ASSERT_NE(name, nullptr);
  ASSERT_TRUE(g_duplicated);
  asn1SetUserMallocFreeRealloc(&w, asn1UserMalloc, asn1UserFree, asn1UserRealloc);
  asn1SetUserMallocFreeRealloc(&dup, asn1UserMalloc, asn1UserFree, asn1UserRealloc);
  void *copy = nullptr;
  ASSERT_EQ(asn1CpyValue(&dup, kPduName, name, &copy), 0) << asn1GetErrMsg(&dup);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(asn1FreePDU(&w, kPduName, name), 0);
  EXPECT_EQ(encode(static_cast<Name *>(copy)), kNameDer);
  EXPECT_EQ(asn1FreePDU(&dup, kPduName, copy), 0);
  asn1term(&dup);
  expect_all_released();
}

// A value held by an object of the caller's with static storage duration,
// made before the runtime's own (this file's objects come first in the
// program), goes when the process ends: after the runtime's objects of
// static storage duration have gone.  The release's code is the process's.
struct HeldToTheProcessEnd {
  Asn1World *world = nullptr;
  void *value = nullptr;
  ~HeldToTheProcessEnd() {
    if (value == nullptr) return;
    const int rc = asn1FreePDU(world, kPduName, value);
    std::_Exit(rc == 0 ? 0 : 10 + rc);
  }
};
HeldToTheProcessEnd g_held_to_the_end;

TEST_F(Arena, ValueReleasedWhenTheProcessEnds) {
  EXPECT_EXIT(
      {
        g_held_to_the_end.world = &w;
        g_held_to_the_end.value = decode();
        // A second value decoded and released: the register of arenas has
        // held more than the one value.
        Name *other = decode();
        asn1FreePDU(&w, kPduName, other);
        // The blocks go straight to free() from here: the counting
        // allocator's own records go with the process as well.
        w.freeHook = std::free;
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The allocator hands out blocks still holding what was there before (a
// pattern here); the runtime gives them back without any of it left in a
// run longer than a block's rounding, however the chunks were filled.
std::map<void *, size_t> g_stale_blocks;
size_t g_longest_stale_run = 0;

void *stale_allocation(Asn1World *, size_t size) {
  void *p = std::malloc(size);
  if (p != nullptr) {
    std::memset(p, 0xA5, size);
    g_stale_blocks[p] = size;
  }
  return p;
}

void stale_release(Asn1World *, void *p) {
  auto it = g_stale_blocks.find(p);
  if (it != g_stale_blocks.end()) {
    const auto *octets = static_cast<const unsigned char *>(p);
    size_t run = 0;
    for (size_t i = 0; i < it->second; ++i) {
      run = octets[i] == 0xA5 ? run + 1 : 0;
      g_longest_stale_run = std::max(g_longest_stale_run, run);
    }
    g_stale_blocks.erase(it);
  }
  std::free(p);
}

TEST_P(ArenaWalk, ChunksGoBackWithoutWhatTheHeapHeldBefore) {
  asn1SetUserMallocFreeRealloc(&w, stale_allocation, stale_release, asn1UserRealloc);
  for (const char *hex : {kNameDer, kCertificateDer}) {
    const int pdu = hex == kNameDer ? kPduName : PDU_Certificate;
    SCOPED_TRACE(pdu);
    g_longest_stale_run = 0;
    void *value = decode_as(pdu, hex);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(asn1FreePDU(&w, pdu, value), 0);
    EXPECT_TRUE(g_stale_blocks.empty());
    EXPECT_LT(g_longest_stale_run, 8u);
  }
  asn1SetUserMallocFreeRealloc(&w, asn1UserMalloc, asn1UserFree, asn1UserRealloc);
}

// ---- Finding a block's arena -------------------------------------------------
// Values of many small blocks (attributes of NULL values) and one large one,
// spread over chunks of several sizes: smaller than a block, straddling the
// register's granules, and sized after the input.

using Der = std::vector<unsigned char>;

using morv_test::tlv;

// One attribute: type 2.5.4.<arc>, then (for a non-zero `octets`) an OCTET
// STRING value of that many octets and `nulls` NULL values.
struct AttributeShape {
  unsigned char arc;
  int nulls;
  size_t octets;
};

// SubjectDirectoryAttributes (PDU 12) of the given attributes.
Der directory_attributes(const std::vector<AttributeShape> &shapes) {
  Der list;
  for (const AttributeShape &a : shapes) {
    Der values;  // in DER order: the OCTET STRING (04) before the NULLs (05)
    if (a.octets != 0) values = tlv(0x04, Der(a.octets, 0x5A));
    for (int i = 0; i < a.nulls; ++i) values.insert(values.end(), {0x05, 0x00});
    Der attribute = tlv(0x06, Der{0x55, 0x04, a.arc});
    const Der set = tlv(0x31, values);
    attribute.insert(attribute.end(), set.begin(), set.end());
    const Der sequence = tlv(0x30, attribute);
    list.insert(list.end(), sequence.begin(), sequence.end());
  }
  return tlv(0x30, list);
}

class ArenaLookup : public ArenaWalk {
 protected:
  // The value's record: the link to the first attribute.
  SubjectDirectoryAttributes *decode_attributes(const Der &der) {
    return static_cast<SubjectDirectoryAttributes *>(
        decode_as(PDU_SubjectDirectoryAttributes, morv_test::to_hex(der)));
  }
  std::string hex_of(SubjectDirectoryAttributes *value) { return encode_as(PDU_SubjectDirectoryAttributes, value); }
};

// 12,000 NULL values and a 20,000-octet value: every block is found in its
// arena whether the value goes whole or block by block in a shuffled order
// (the arena goes with the last one, not before).
TEST_P(ArenaLookup, EveryBlockIsFoundWhereverItLies) {
  std::vector<AttributeShape> shapes;
  for (unsigned char arc = 0; arc < 40; ++arc) shapes.push_back({arc, 300, arc == 20 ? size_t{20000} : 0});
  const Der der = directory_attributes(shapes);

  SubjectDirectoryAttributes *whole = decode_attributes(der);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(hex_of(whole), morv_test::to_hex(der));
  EXPECT_EQ(asn1FreePDU(&w, PDU_SubjectDirectoryAttributes, whole), 0);
  expect_all_released();

  SubjectDirectoryAttributes *value = decode_attributes(der);
  ASSERT_NE(value, nullptr);
  std::vector<void *> blocks{value};
  for (SubjectDirectoryAttributes_node *n = *value; n != nullptr; n = n->next) {
    blocks.push_back(n);
    blocks.push_back(n->value.type.value);
    for (AttributeValues_node *v = n->value.values; v != nullptr; v = v->next) {
      blocks.push_back(v);
      blocks.push_back(v->value.value);
    }
  }
  ASSERT_EQ(blocks.size(), 1u + 40u * 2 + 12001u * 2);
  std::mt19937 shuffle(GetParam() + 1);
  std::shuffle(blocks.begin(), blocks.end(), shuffle);
  for (void *b : blocks) {
    EXPECT_NE(CountingAllocator::live, baseline);
    asn1FreeMemory(&w, b);
  }
  expect_all_released();
}

// Two values whose chunks lie among each other's, and a copy (separate
// blocks), trade parts: each release finds the arena of every block it
// meets, and the parts of a released value live on in the others.
TEST_P(ArenaLookup, InterleavedValuesAndCopiesKeepEachOthersParts) {
  const std::vector<AttributeShape> a_shape = {{3, 50, 0}, {4, 60, 0}, {5, 70, 0}};
  const std::vector<AttributeShape> b_shape = {{6, 80, 0}, {7, 90, 6000}, {8, 100, 0}};
  SubjectDirectoryAttributes *a = decode_attributes(directory_attributes(a_shape));
  SubjectDirectoryAttributes *b = decode_attributes(directory_attributes(b_shape));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  void *copied = nullptr;
  ASSERT_EQ(asn1CpyValue(&w, PDU_SubjectDirectoryAttributes, b, &copied), 0) << asn1GetErrMsg(&w);
  auto *c = static_cast<SubjectDirectoryAttributes *>(copied);
  // a and b trade their second attributes; c's first goes to the front of a.
  std::swap((*a)->next->value, (*b)->next->value);
  SubjectDirectoryAttributes_node *moved = *c;
  *c = moved->next;
  moved->next = *a;
  *a = moved;
  const std::vector<AttributeShape> a_now = {{6, 80, 0}, {3, 50, 0}, {7, 90, 6000}, {5, 70, 0}};
  const std::vector<AttributeShape> b_now = {{6, 80, 0}, {4, 60, 0}, {8, 100, 0}};
  const std::vector<AttributeShape> c_now = {{7, 90, 6000}, {8, 100, 0}};
  EXPECT_EQ(hex_of(a), morv_test::to_hex(directory_attributes(a_now)));
  EXPECT_EQ(asn1FreePDU(&w, PDU_SubjectDirectoryAttributes, a), 0);
  EXPECT_EQ(hex_of(b), morv_test::to_hex(directory_attributes(b_now)));
  EXPECT_EQ(hex_of(c), morv_test::to_hex(directory_attributes(c_now)));
  EXPECT_EQ(asn1FreePDU(&w, PDU_SubjectDirectoryAttributes, c), 0);
  EXPECT_NE(CountingAllocator::live, baseline);
  EXPECT_EQ(asn1FreePDU(&w, PDU_SubjectDirectoryAttributes, b), 0);
  expect_all_released();
}

INSTANTIATE_TEST_SUITE_P(Chunks, ArenaLookup, ::testing::Values(size_t{0}, size_t{32}, size_t{5000}),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                           return info.param == 0 ? std::string("SizedAfterInput")
                                                  : "ChunksOf" + std::to_string(info.param);
                         });

// Nodes that decoding writes whole are not cleared first: from memory that
// holds a pattern, every link, length and value reads as decoded, the last
// link is null, and absent OPTIONAL components read as absent.
TEST_P(ArenaWalk, ValuesDecodedIntoStaleMemoryReadAsDecoded) {
  asn1SetUserMallocFreeRealloc(&w, stale_allocation, stale_release, asn1UserRealloc);
  const Der der = directory_attributes({{3, 200, 0}, {4, 0, 300}, {5, 1, 0}});
  auto *attributes = static_cast<SubjectDirectoryAttributes *>(
      decode_as(PDU_SubjectDirectoryAttributes, morv_test::to_hex(der)));
  ASSERT_NE(attributes, nullptr);
  std::vector<int> counts;
  for (SubjectDirectoryAttributes_node *n = *attributes; n != nullptr; n = n->next) {
    ASSERT_EQ(n->value.type.length, 3u);
    int count = 0;
    for (AttributeValues_node *v = n->value.values; v != nullptr; v = v->next, ++count) {
      ASSERT_NE(v->value.value, nullptr);
      if (v->value.length == 2) {
        EXPECT_EQ(std::memcmp(v->value.value, "\x05\x00", 2), 0);
      } else {
        ASSERT_EQ(v->value.length, 304u);
        EXPECT_EQ(v->value.value[0], 0x04);
      }
    }
    counts.push_back(count);
  }
  EXPECT_EQ(counts, (std::vector<int>{200, 1, 1}));
  EXPECT_EQ(asn1FreePDU(&w, PDU_SubjectDirectoryAttributes, attributes), 0);

  auto *cert = static_cast<Certificate *>(decode_as(PDU_Certificate, kCertificateDer));
  ASSERT_NE(cert, nullptr);
  const TBSCertificate &tbs = cert->tbsCertificate;
  EXPECT_EQ(tbs.bit_mask & (TBSCertificate_issuerUniqueID_present | TBSCertificate_subjectUniqueID_present), 0);
  EXPECT_EQ(tbs.issuerUniqueID.length, 0u);
  EXPECT_EQ(tbs.issuerUniqueID.value, nullptr);
  EXPECT_EQ(tbs.subjectUniqueID.value, nullptr);
  EXPECT_EQ(encode_as(PDU_Certificate, cert), kCertificateDer);
  EXPECT_EQ(asn1FreePDU(&w, PDU_Certificate, cert), 0);
  EXPECT_TRUE(g_stale_blocks.empty());
  asn1SetUserMallocFreeRealloc(&w, asn1UserMalloc, asn1UserFree, asn1UserRealloc);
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
