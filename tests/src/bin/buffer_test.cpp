// Buffer operations: set, compare, copy, resize, append, the integer and
// prefix helpers, and the list of buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bin/list.h"
#include "bvapi/bin.h"
#include "hex.h"

namespace {

using morv_test::Bytes;
using morv_test::from_hex;
using morv_test::to_hex;

constexpr uint32_t kBad = BVAPI_BIN_BAD_ARGUMENT;

// A buffer owning a copy of the bytes (BVAPI_BIN_Set), released at scope end.
struct Buf {
  _UString u{};
  Buf() = default;
  explicit Buf(const Bytes& b) { EXPECT_EQ(BVAPI_BIN_Set(&u, b.data(), static_cast<int32_t>(b.size())), 0u); }
  explicit Buf(const std::string& hex) : Buf(from_hex(hex)) {}
  ~Buf() { BVAPI_BIN_Reset(&u); }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  std::string hex() const { return u.value == nullptr ? "" : to_hex(u.value, static_cast<size_t>(u.length)); }
};

TEST(BinBuffer, SetReplacesAndEmpties) {
  Buf b("010203");
  EXPECT_EQ(b.hex(), "010203");
  EXPECT_EQ(b.u.length, 3);
  // The new bytes may come from the buffer's own block.
  EXPECT_EQ(BVAPI_BIN_Set(&b.u, b.u.value + 1, 2), 0u);
  EXPECT_EQ(b.hex(), "0203");
  EXPECT_EQ(BVAPI_BIN_Set(&b.u, nullptr, 0), 0u);
  EXPECT_EQ(b.u.length, 0);
  EXPECT_EQ(b.u.value, nullptr);

  unsigned char byte = 7;
  EXPECT_EQ(BVAPI_BIN_Set(nullptr, &byte, 1), kBad);
  EXPECT_EQ(BVAPI_BIN_Set(&b.u, nullptr, 1), kBad);
  EXPECT_EQ(BVAPI_BIN_Set(&b.u, &byte, -1), kBad);
}

TEST(BinBuffer, CompareTable) {
  Buf empty1, empty2, a("0102"), a2("0102"), b("0103"), longer("010203");
  _UString null_value{2, nullptr};
  struct Case {
    const _UString* x;
    const _UString* y;
    int want;
  } cases[] = {
      {&empty1.u, &empty2.u, 0}, {&a.u, &a2.u, 0},          {&a.u, &b.u, 1},
      {&a.u, &longer.u, 1},      {&null_value, &a.u, 1},    {&null_value, &null_value, 1},
      {nullptr, &a.u, 1},        {&a.u, nullptr, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(BVAPI_BIN_Cmp(cases[i].x, cases[i].y), cases[i].want) << i;
}

TEST(BinBuffer, CopyIsDeep) {
  Buf src("a1b2c3"), dst;
  EXPECT_EQ(BVAPI_BIN_Copy(&dst.u, &src.u), 0u);
  ASSERT_NE(dst.u.value, src.u.value);
  src.u.value[0] = 0;
  EXPECT_EQ(dst.hex(), "a1b2c3");
  // An empty source leaves {0, null}.
  Buf empty, dst2;
  EXPECT_EQ(BVAPI_BIN_Copy(&dst2.u, &empty.u), 0u);
  EXPECT_EQ(dst2.u.length, 0);
  EXPECT_EQ(dst2.u.value, nullptr);
  // Onto itself: nothing lost.
  EXPECT_EQ(BVAPI_BIN_Copy(&dst.u, &dst.u), 0u);
  EXPECT_EQ(dst.hex(), "a1b2c3");
  EXPECT_EQ(BVAPI_BIN_Copy(nullptr, &src.u), kBad);
  EXPECT_EQ(BVAPI_BIN_Copy(&dst2.u, nullptr), kBad);
  _UString broken{4, nullptr};
  EXPECT_EQ(BVAPI_BIN_Copy(&dst2.u, &broken), kBad);
}

TEST(BinBuffer, ResizeFollowsItsSteps) {
  Buf b("00112233445566778899");
  unsigned char* block = b.u.value;
  // Not above the length: the block is kept, and every old byte is zeroed.
  EXPECT_EQ(BVAPI_BIN_Resize(&b.u, 4), 0u);
  EXPECT_EQ(b.u.value, block);
  EXPECT_EQ(b.u.length, 0);
  EXPECT_EQ(to_hex(block, 10), "00000000000000000000");
  // Above the length (now 0): a new zeroed block.
  std::memcpy(b.u.value, "\x01\x02", 2);
  b.u.length = 2;
  EXPECT_EQ(BVAPI_BIN_Resize(&b.u, 16), 0u);
  ASSERT_NE(b.u.value, nullptr);
  EXPECT_EQ(b.u.length, 0);
  EXPECT_EQ(to_hex(b.u.value, 16), std::string(32, '0'));
  // To 0: emptied.
  EXPECT_EQ(BVAPI_BIN_Resize(&b.u, 0), 0u);
  EXPECT_EQ(b.u.value, nullptr);
  EXPECT_EQ(b.u.length, 0);
  // No block yet.
  EXPECT_EQ(BVAPI_BIN_Resize(&b.u, 3), 0u);
  ASSERT_NE(b.u.value, nullptr);
  EXPECT_EQ(to_hex(b.u.value, 3), "000000");
  EXPECT_EQ(BVAPI_BIN_Resize(&b.u, -1), kBad);
  EXPECT_EQ(BVAPI_BIN_Resize(nullptr, 1), kBad);
}

TEST(BinBuffer, AppendJoinsAndRefusesOverflow) {
  Buf b("0102"), more("030405"), empty;
  EXPECT_EQ(BVAPI_BIN_Append(&b.u, &more.u), 0u);
  EXPECT_EQ(b.hex(), "0102030405");
  EXPECT_EQ(BVAPI_BIN_Append(&b.u, &empty.u), 0u);
  EXPECT_EQ(b.hex(), "0102030405");
  // Onto itself.
  EXPECT_EQ(BVAPI_BIN_Append(&b.u, &b.u), 0u);
  EXPECT_EQ(b.hex(), "01020304050102030405");
  // Into an empty buffer, and after a resize (value present, length 0).
  Buf fresh;
  EXPECT_EQ(BVAPI_BIN_Append(&fresh.u, &more.u), 0u);
  EXPECT_EQ(fresh.hex(), "030405");
  EXPECT_EQ(BVAPI_BIN_Resize(&fresh.u, 2), 0u);
  EXPECT_EQ(BVAPI_BIN_Append(&fresh.u, &more.u), 0u);
  EXPECT_EQ(fresh.hex(), "030405");
  // A sum beyond the 32-bit length is refused before anything is touched.
  unsigned char one = 1;
  _UString huge{INT32_MAX, &one};
  EXPECT_EQ(BVAPI_BIN_Append(&b.u, &huge), kBad);
  EXPECT_EQ(b.hex(), "01020304050102030405");
  EXPECT_EQ(BVAPI_BIN_Append(nullptr, &more.u), kBad);
  EXPECT_EQ(BVAPI_BIN_Append(&b.u, nullptr), kBad);
}

TEST(BinBuffer, GetIntIsExistIsExistVal) {
  struct IntCase {
    std::string hex;
    uint32_t want;
  } ints[] = {{"", 0}, {"01", 0x01000000u}, {"0102", 0x01020000u}, {"010203", 0x01020300u}, {"01020304", 0x01020304u},
              {"0102030405", kBad}};
  for (const auto& c : ints) {
    Buf b(c.hex);
    EXPECT_EQ(BVAPI_BIN_GetInt(&b.u), c.want) << c.hex;
  }
  EXPECT_EQ(BVAPI_BIN_GetInt(nullptr), kBad);

  Buf a("0102"), b("010203"), c("0103"), e;
  EXPECT_EQ(BVAPI_BIN_IsExist(&a.u, &b.u), 1);
  EXPECT_EQ(BVAPI_BIN_IsExist(&b.u, &a.u), 0);
  EXPECT_EQ(BVAPI_BIN_IsExist(&c.u, &b.u), 0);
  EXPECT_EQ(BVAPI_BIN_IsExist(&a.u, &a.u), 1);
  EXPECT_EQ(BVAPI_BIN_IsExist(nullptr, &b.u), 0);

  EXPECT_EQ(BVAPI_BIN_IsExistVal(&a.u), 1);
  EXPECT_EQ(BVAPI_BIN_IsExistVal(&e.u), 0);
  EXPECT_EQ(BVAPI_BIN_IsExistVal(nullptr), 0);
  _UString no_value{3, nullptr};
  EXPECT_EQ(BVAPI_BIN_IsExistVal(&no_value), 0);
}

TEST(BinBuffer, ResetLeavesEmptyAndToleratesNull) {
  Buf b("aabb");
  BVAPI_BIN_Reset(&b.u);
  EXPECT_EQ(b.u.value, nullptr);
  EXPECT_EQ(b.u.length, 0);
  BVAPI_BIN_Reset(&b.u);
  BVAPI_BIN_Reset(nullptr);
  _UString no_value{5, nullptr};
  BVAPI_BIN_Reset(&no_value);
  EXPECT_EQ(no_value.length, 5);  // a buffer without value keeps its length
}

TEST(BinList, AddKeepsOrderAndDeepCopies) {
  UStringListNode* head = nullptr;
  std::vector<std::string> items = {"01", "0203", "040506"};
  for (const auto& h : items) {
    Buf b(h);
    BVAPI_BIN_LIST_Add(&head, &b.u);
    b.u.value[0] = 0xff;  // the node holds its own copy
  }
  BVAPI_BIN_LIST_Add(&head, nullptr);
  BVAPI_BIN_LIST_Add(nullptr, nullptr);
  std::vector<std::string> seen;
  for (auto* n = head; n != nullptr; n = n->next) seen.push_back(to_hex(n->item.value, static_cast<size_t>(n->item.length)));
  EXPECT_EQ(seen, items);
  BVAPI_BIN_LIST_Reset(head);
  BVAPI_BIN_LIST_Reset(nullptr);
}

// The appender finds the end of a caller's list once and then links each
// node behind the last, also after an addition that failed.
TEST(BinList, AppenderAddsBehindTheCallersItems) {
  UStringListNode* head = nullptr;
  Buf first("aa");
  BVAPI_BIN_LIST_Add(&head, &first.u);
  BVAPI_BIN_LIST_Add(&head, &first.u);
  pki::bin::ListAppender list(&head);
  _UString no_value{5, nullptr};
  struct Step {
    const char* hex;  // null: the buffer without a value
    bool added;
  } steps[] = {{"01", true}, {nullptr, false}, {"0203", true}, {"", true}, {"04", true}};
  std::vector<std::string> expected = {"aa", "aa"};
  for (const auto& step : steps) {
    Buf b(step.hex != nullptr ? step.hex : "");
    EXPECT_EQ(list.add(step.hex != nullptr ? &b.u : &no_value), step.added);
    if (step.added) expected.push_back(step.hex);
  }
  EXPECT_FALSE(list.add(nullptr));
  EXPECT_FALSE(pki::bin::ListAppender(nullptr).add(&first.u));
  std::vector<std::string> seen;
  for (auto* n = head; n != nullptr; n = n->next) seen.push_back(to_hex(n->item.value, static_cast<size_t>(n->item.length)));
  EXPECT_EQ(seen, expected);
  BVAPI_BIN_LIST_Reset(head);
}

TEST(BinAllocation, WrappersAreTheSystemAllocator) {
  auto* p = static_cast<unsigned char*>(BV_calloc(4, 4));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(to_hex(p, 16), std::string(32, '0'));
  p = static_cast<unsigned char*>(BV_realloc(p, 64));
  ASSERT_NE(p, nullptr);
  BV_free(p);
  void* q = BV_malloc(8);
  ASSERT_NE(q, nullptr);
  free(q);  // interchangeable with the system's free
  BV_free(nullptr);
}

}  // namespace
