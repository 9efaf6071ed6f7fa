// Bounded copy, pattern search, files, time, DigestInfo, allocation wrappers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "hex.h"
#include "temp_dir.h"
#include "zrcrypt/util.h"

using morv_test::Bytes;

namespace {

TEST(StrcpyS, BoundsAndTerminators) {
  char dst[16];
  memset(dst, 'x', sizeof dst);
  EXPECT_EQ(strcpy_s(dst, 8, "123456789"), nullptr);
  EXPECT_EQ(std::string(dst, 16), std::string(16, 'x')) << "copied although too long";
  EXPECT_EQ(strcpy_s(dst, 8, "12345678"), dst);
  EXPECT_EQ(std::string(dst, 9), std::string("12345678") + '\0');
  memset(dst, 'x', sizeof dst);
  EXPECT_EQ(strcpy_s(dst, 10, "abc"), dst);
  EXPECT_STREQ(dst, "abc") << "terminated right after the text";
  EXPECT_EQ(dst[10], '\0');
  EXPECT_EQ(std::string(dst + 4, 6), "xxxxxx") << "the bytes in between keep what they held";
  EXPECT_EQ(strcpy_s(nullptr, 4, "a"), nullptr);
  EXPECT_EQ(strcpy_s(dst, 4, nullptr), nullptr);
}

TEST(MemFind, PositionBehindTheFirstWholeOccurrence) {
  const unsigned char t[] = {1, 2, 3, 1, 2, 3, 4};
  const unsigned char p12[] = {1, 2};
  const unsigned char p34[] = {3, 4};
  const unsigned char p45[] = {4, 5};
  EXPECT_EQ(memfind(t, 7, p12, 2), t + 2) << "a match at the start";
  EXPECT_EQ(memfind(t, 7, p34, 2), t + 7);
  EXPECT_EQ(memfind(t, 7, p45, 2), nullptr) << "runs past the text";
  EXPECT_EQ(memfind(t, 6, p34, 2), nullptr);
  EXPECT_EQ(memfind(t, 1, p12, 2), nullptr);
  EXPECT_EQ(memfind(nullptr, 7, p12, 2), nullptr);
  EXPECT_EQ(memfind(t, 7, p12, 0), nullptr);
}

TEST(MemReplace, SearchStartsAtTheSecondByte) {
  unsigned char t[] = {1, 2, 3, 1, 2, 3};
  const unsigned char p[] = {1, 2};
  const unsigned char r[] = {9, 9};
  ASSERT_EQ(memreplace(t, 6, p, r, 2), 0);
  EXPECT_EQ(Bytes(t, t + 6), (Bytes{1, 2, 3, 9, 9, 3}));
  unsigned char only_at_start[] = {1, 2, 5, 5};
  EXPECT_EQ(memreplace(only_at_start, 4, p, r, 2), -1);
  EXPECT_EQ(Bytes(only_at_start, only_at_start + 4), (Bytes{1, 2, 5, 5}));
}

TEST(Files, WriteCreatesPrivateFilesAndReadReturnsThem) {
  morv_test::TempDir dir;
  std::string f = dir.file("data.bin");
  const unsigned char d[5] = {0, 1, 2, 0xFF, 0};
  ASSERT_EQ(write_file(f.c_str(), d, 5), 0);
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int32_t len = 0;
  unsigned char* back = read_file(f.c_str(), &len);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(Bytes(back, back + 5), Bytes(d, d + 5));
  EXPECT_EQ(back[5], 0) << "terminator after the bytes";
  sfree(back);
  // Truncates an existing file; null bytes write an empty file.
  ASSERT_EQ(write_file(f.c_str(), nullptr, 0), 0);
  back = read_file(f.c_str(), &len);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(len, 0);
  sfree(back);
  EXPECT_EQ(read_file(dir.file("absent").c_str(), &len), nullptr);
  EXPECT_EQ(read_file(dir.path().c_str(), &len), nullptr) << "a folder is not a file";
  EXPECT_EQ(write_file(dir.file("no/such/folder").c_str(), d, 5), -1);
}

// Bytes given with a negative length cannot be written: the call fails and
// the file keeps what it held (no truncation reported as success).
TEST(Files, NegativeLengthFailsAndLeavesTheFile) {
  morv_test::TempDir dir;
  std::string f = dir.file("keep.bin");
  const unsigned char d[3] = {7, 8, 9};
  ASSERT_EQ(write_file(f.c_str(), d, 3), 0);
  EXPECT_EQ(write_file(f.c_str(), d, -1), -1);
  EXPECT_EQ(morv_test::read_file(f), Bytes(d, d + 3));
  EXPECT_EQ(write_file(dir.file("new.bin").c_str(), d, -5), -1);
  EXPECT_NE(access(dir.file("new.bin").c_str(), F_OK), 0) << "a refused call created the file";
}

TEST(Time, UtcAndLocalBrokenDownTime) {
  time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  struct tm out;
  ASSERT_EQ(bv_gmtime(&t, &out), &out);
  EXPECT_EQ(out.tm_year, 123);
  EXPECT_EQ(out.tm_mon, 10);
  EXPECT_EQ(out.tm_mday, 14);
  EXPECT_EQ(out.tm_hour, 22);
  EXPECT_EQ(out.tm_min, 13);
  ASSERT_EQ(bv_localtime(&t, &out), &out);
  struct tm want;
  localtime_r(&t, &want);
  EXPECT_EQ(mktime(&out), t);
}

TEST(MakeSignData, DigestInfoOfSha1) {
  unsigned char out[40];
  int32_t len = 0;
  ASSERT_EQ(makeSignData(reinterpret_cast<const unsigned char*>("abc"), 3, out, &len), 0);
  EXPECT_EQ(len, 35);
  EXPECT_EQ(morv_test::to_hex(out, 35),
            "3021300906052b0e03021a05000414a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Allocation, WrappersStoreThePointerWhenAsked) {
  void* stored = nullptr;
  void* p = smalloc(10, &stored);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, stored);
  sfree(p);
  unsigned char* z = static_cast<unsigned char*>(scalloc(4, 8, nullptr));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(Bytes(z, z + 32), Bytes(32, 0));
  sfree(z);
  EXPECT_EQ(function_ignore(), 0);
  EXPECT_EQ(function_ignore_int(), 0);
  EXPECT_EQ(function_ignore_null(), 0);
}

}  // namespace
