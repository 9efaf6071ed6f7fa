// asn1Print through the world's hooks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "asn1/errors.h"
#include "asn1/print.h"
#include "asn1/runtime.h"
#include "temp_dir.h"
#include "test_world.h"

namespace {

// Captures what is written to standard output while it runs.
std::string capture_stdout(const std::function<void()>& body) {
  morv_test::TempDir dir;
  const std::string path = dir.file("out.txt");
  fflush(stdout);
  const int saved = dup(1);
  FILE* f = fopen(path.c_str(), "w");
  dup2(fileno(f), 1);
  body();  // asn1Print flushes the stream it wrote to
  dup2(saved, 1);
  close(saved);
  fclose(f);
  const auto bytes = morv_test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string g_user;
int user_print(Asn1World*, const char* format, ...) {
  char b[256];
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(b, sizeof b, format, ap);
  va_end(ap);
  g_user += b;
  return n;
}
int user_vprint(Asn1World*, const char* format, va_list ap) {
  char b[256];
  const int n = vsnprintf(b, sizeof b, format, ap);
  g_user += std::string("v:") + b;
  return n;
}

TEST(Print, NullWorldWritesToStandardOutput) {
  int rc = 0;
  const std::string out = capture_stdout([&] { rc = asn1Print(nullptr, "%s=%d\n", "x", 42); });
  EXPECT_EQ(out, "x=42\n");
  EXPECT_EQ(rc, 5);
}

TEST(Print, HooksOfTheWorld) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  // Default hooks: the world's stream with fprintf.
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  w.outStream = mem;
  EXPECT_EQ(asn1Print(&w, "%d-%s", 7, "seven"), 7);
  EXPECT_EQ(std::string(buf, len), "7-seven");
  // No stream with the default print function: nothing, 0.
  w.outStream = nullptr;
  EXPECT_EQ(asn1Print(&w, "lost %d", 1), 0);
  // A user print routine, then a user vprint routine, which wins.
  g_user.clear();
  w.userPrint = user_print;
  asn1Print(&w, "%s %ld", "user", 12L);
  EXPECT_EQ(g_user, "user 12");
  w.extension->userVprint = user_vprint;
  asn1Print(&w, "%s", "again");
  EXPECT_EQ(g_user, "user 12v:again");
  FILE* s = nullptr;
  Asn1UserPrint up = nullptr;
  Asn1UserVprint uvp = nullptr;
  asn1GetUserPrint(&w, &s, &up);
  asn1GetUserVprint(&w, &s, &uvp);
  EXPECT_EQ(up, user_print);
  EXPECT_EQ(uvp, user_vprint);
  asn1term(&w);
  fclose(mem);
  free(buf);
}

// The toolkit prints the message of a failed encoding with "%s\n": the text
// (which ends with its own line end) and an empty line.
TEST(Print, MessageOfAFailedEncodingOnStandardOutput) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  int value = 0;
  EncodedBuffer out{0, nullptr};
  w.encodingRules = ASN1_RULES_PER_ALIGNED;
  ASSERT_EQ(asn1Encode(&w, 59, &value, &out), 23);
  const std::string printed = capture_stdout([&] { asn1Print(&w, "%s\n", asn1GetErrMsg(&w)); });
  EXPECT_EQ(printed, "E0103S: The requested encoding rules were not linked: 'PER'.\n\n");
  // With flag 0x2 the entry error is printed as it is composed.
  asn1SetEncodingFlags(&w, ASN1_FLAG_PRINT_ERRORS);
  const std::string direct = capture_stdout([&] { asn1Encode(&w, 59, &value, &out); });
  EXPECT_EQ(direct, "E0103S: The requested encoding rules were not linked: 'PER'.\n");
  asn1term(&w);
}

}  // namespace

namespace {

int dispatch_decode(Asn1World* world, int* pdu, EncodedBuffer*, void** value, uint32_t) {
  return core_test::run_op(world, [&] { world->controlTable->decode(world, pdu, value); });
}

// With debug flags the dispatchers and the raise path print the trace
// headings through asn1Print.
TEST(Print, TraceHeadingsWhenDebugFlagsAreSet) {
  Asn1World w{};
  ASSERT_EQ(asn1init(&w, pkix1), 0);
  core_test::FakeDrivers drivers(core_test::dispatching_encoder, dispatch_decode);
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  w.outStream = mem;
  w.extension->debugFlags = ASN1_DEBUG_ERRORS | ASN1_DEBUG_DECODER_INPUT;
  unsigned char byte = 0x30;
  EncodedBuffer in{1, &byte};
  int pdu = ASN1_PDU_COUNT + 1;
  void* value = nullptr;
  EXPECT_EQ(asn1Decode(&w, &pdu, &in, &value), 3);
  fflush(mem);
  EXPECT_EQ(std::string(buf, len),
            "The input to the decoder:\n\n"
            "\nThe decoder error message:\n\nD0003S: PDU number not in range: " +
                std::to_string(ASN1_PDU_COUNT + 1) + ".\n");
  w.extension->debugFlags = 0;
  asn1term(&w);
  fclose(mem);
  free(buf);
}

}  // namespace
