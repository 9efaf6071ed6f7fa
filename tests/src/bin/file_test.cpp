// Whole-file read and write in a temporary folder, with the failure texts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "bvapi/bin.h"
#include "hex.h"
#include "temp_dir.h"

namespace {

using morv_test::Bytes;
using morv_test::TempDir;

std::string err_text(int e) { return std::string(std::strerror(e)) + "(" + std::to_string(e) + ")"; }

struct ReadResult {
  uint32_t rc;
  Bytes bytes;
  bool empty;
  std::string err;
};

ReadResult read_with_toolkit(const char* path) {
  _UString u{};
  testing::internal::CaptureStderr();
  uint32_t rc = BVAPI_BIN_FileRead(&u, path);
  ReadResult r{rc, {}, u.value == nullptr && u.length == 0, testing::internal::GetCapturedStderr()};
  if (u.value != nullptr) r.bytes.assign(u.value, u.value + u.length);
  BVAPI_BIN_Reset(&u);
  return r;
}

uint32_t write_with_toolkit(const std::string& path, const Bytes& b, std::string* err) {
  _UString u{static_cast<int32_t>(b.size()), const_cast<unsigned char*>(b.data())};
  testing::internal::CaptureStderr();
  uint32_t rc = BVAPI_BIN_FileWrite(path.c_str(), &u);
  *err = testing::internal::GetCapturedStderr();
  return rc;
}

TEST(BinFile, WriteThenReadAndReplace) {
  TempDir dir;
  std::string path = dir.file("data.bin");
  std::mt19937 rng(10004);
  Bytes big(100000);
  for (auto& x : big) x = static_cast<unsigned char>(rng());
  std::string err;
  ASSERT_EQ(write_with_toolkit(path, big, &err), 0u);
  EXPECT_EQ(err, "");
  EXPECT_EQ(morv_test::read_file(path), big);
  ReadResult r = read_with_toolkit(path.c_str());
  EXPECT_EQ(r.rc, 0u);
  EXPECT_EQ(r.bytes, big);
  EXPECT_EQ(r.err, "");

  // Writing replaces the contents of the longer file.
  Bytes small = morv_test::from_hex("00ff10");
  ASSERT_EQ(write_with_toolkit(path, small, &err), 0u);
  r = read_with_toolkit(path.c_str());
  EXPECT_EQ(r.rc, 0u);
  EXPECT_EQ(r.bytes, small);

  // An empty buffer makes an empty file, which reads as an empty buffer.
  ASSERT_EQ(write_with_toolkit(path, {}, &err), 0u);
  r = read_with_toolkit(path.c_str());
  EXPECT_EQ(r.rc, 0u);
  EXPECT_TRUE(r.empty);
}

TEST(BinFile, NewFilesAreTheOwnersOnly) {
  TempDir dir;
  std::string path = dir.file("key.der");
  std::string err;
  mode_t old = umask(0);
  uint32_t rc = write_with_toolkit(path, morv_test::from_hex("3000"), &err);
  umask(old);
  ASSERT_EQ(rc, 0u);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(BinFile, ReadFailuresAndTheirTexts) {
  TempDir dir;
  // Missing file.
  std::string missing = dir.file("missing");
  ReadResult r = read_with_toolkit(missing.c_str());
  EXPECT_EQ(r.rc, BVAPI_BIN_ERR_ACCESS);
  EXPECT_EQ(r.err, "access " + err_text(ENOENT) + "\n");
  EXPECT_TRUE(r.empty);

  // A socket exists but cannot be opened.
  std::string sock_path = dir.file("sock");
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  r = read_with_toolkit(sock_path.c_str());
  close(s);
  EXPECT_EQ(r.rc, BVAPI_BIN_ERR_OPEN);
  EXPECT_EQ(r.err, "open " + err_text(ENXIO) + "\n");
  EXPECT_TRUE(r.empty);

  // A folder opens but does not read: a short read, and the buffer is reset.
  r = read_with_toolkit(dir.path().c_str());
  EXPECT_EQ(r.rc, BVAPI_BIN_BAD_ARGUMENT);
  EXPECT_TRUE(r.empty);

  // A file longer than the 32-bit length (sparse, nothing is written) is
  // refused before any block is made.
  std::string huge = dir.file("huge");
  {
    int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 31), 0);
    close(fd);
  }
  r = read_with_toolkit(huge.c_str());
  EXPECT_EQ(r.rc, BVAPI_BIN_ERR_STAT);
  EXPECT_EQ(r.err, "stat " + err_text(EOVERFLOW) + "\n");
  EXPECT_TRUE(r.empty);

  r = read_with_toolkit(nullptr);
  EXPECT_EQ(r.rc, BVAPI_BIN_BAD_ARGUMENT);
  EXPECT_EQ(BVAPI_BIN_FileRead(nullptr, missing.c_str()), BVAPI_BIN_BAD_ARGUMENT);
}

TEST(BinFile, WriteFailuresAndTheirTexts) {
  TempDir dir;
  std::string err;
  // A folder cannot be opened for writing.
  EXPECT_EQ(write_with_toolkit(dir.path(), morv_test::from_hex("01"), &err), BVAPI_BIN_ERR_OPEN);
  EXPECT_EQ(err, "open " + err_text(EISDIR));
  // A full device takes nothing.
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(write_with_toolkit("/dev/full", morv_test::from_hex("010203"), &err), BVAPI_BIN_ERR_WRITE);
    EXPECT_EQ(err, "write[3:0] " + err_text(ENOSPC));
  }
  _UString broken{3, nullptr};
  EXPECT_EQ(BVAPI_BIN_FileWrite(dir.file("x").c_str(), &broken), BVAPI_BIN_BAD_ARGUMENT);
  EXPECT_EQ(BVAPI_BIN_FileWrite(nullptr, &broken), BVAPI_BIN_BAD_ARGUMENT);
  EXPECT_EQ(BVAPI_BIN_FileWrite(dir.file("x").c_str(), nullptr), BVAPI_BIN_BAD_ARGUMENT);
  EXPECT_NE(access(dir.file("x").c_str(), F_OK), 0);
}

}  // namespace
