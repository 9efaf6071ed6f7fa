// The bridge frees no heap block that still holds a password: this program
// replaces free() with one that looks into every block freed while a
// command runs for a marker password.  The stand-in core answers quietly,
// so the only copies are the bridge's own (and the JSON reader's: a text
// shorter than 16 bytes is decoded in place, so the marker keeps the
// reader's buffer off the heap).  The sanitizer build has its own free():
// the test is skipped there.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_host.h"

namespace {

constexpr char kMarker[] = "Qz7-Pw-Mark";
std::atomic<bool> g_scanning{false};
std::atomic<int> g_hits{0};

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void __libc_free(void*);

// Every free of the process, the bridge's and jsoncpp's included, comes
// here (the program's definition comes first in the loader's search).  A
// block with the marker is counted while a command runs, and always wiped
// here, so that no later block can show a stale marker left in the heap by
// the test's own texts.
extern "C" void free(void* block) {
  if (block != nullptr) {
    std::size_t size = malloc_usable_size(block);
    if (memmem(block, size, kMarker, sizeof kMarker - 1) != nullptr) {
      if (g_scanning.load(std::memory_order_relaxed)) g_hits.fetch_add(1, std::memory_order_relaxed);
      explicit_bzero(block, size);
    }
  }
  __libc_free(block);
}
#endif

namespace bridge_test {
namespace {

// A request in one of the shapes a secret can arrive in.  At level 3 the
// log writes a secret under any other name than "password" out in clear;
// the log writer's own copies of it are wiped all the same.
struct Shape {
  const char* what;
  std::string request;
};

std::vector<Shape> shapes() {
  const std::string q = std::string("\"") + kMarker + "\"";
  auto select = [](const std::string& args) { return command("selectCertificate", args); };
  return {
      {"password read by the handler", select(R"({"ID":"1","password":)" + q + R"(,"certID":"c"})")},
      {"password also in a nested object",
       select(R"({"ID":"1","password":)" + q + R"(,"certID":"c","x":{"password":)" + q + "}}")},
      {"password beside a command's own arguments",
       command("encodeBase64Data", R"({"sourceString":"s","password":)" + q + "}")},
      {"password to a command answered by the bridge",
       command("getVersion", R"({"password":)" + q + "}")},
      {"password as an array", select(R"({"ID":"1","password":[)" + q + R"(],"certID":"c"})")},
      {"password in arrays and objects inside an array",
       select(R"({"ID":"1","password":[[)" + q + R"(],{"k":)" + q + R"(}],"certID":"c"})")},
      {"another spelling", select(R"({"ID":"1","Password":)" + q + R"(,"certID":"c"})")},
      {"in a short array", select(R"({"ID":"1","certID":"c","list":[1,)" + q + "]}")},
      {"another member name, nested",
       select(R"({"ID":"1","certID":"c","auth":{"pin":{"value":)" + q + "}}}")},
      {"in a second element of args", select(R"({"ID":"1","certID":"c"},{"Password":)" + q + "}")},
      {"beside fname and args and beside exfunc",
       R"({"exfunc":{"fname":"selectCertificate","args":[{"ID":"1"}],"pw":)" + q +
           R"(},"other":[)" + q + "]}"},
      {"as the command name", R"({"exfunc":{"fname":)" + q + "}}"},
      {"args that is an object",
       R"({"exfunc":{"fname":"selectCertificate","args":{"pin":)" + q + "}}}"},
      {"a root that is an array", R"([{"Password":)" + q + "}]"},
      {"a text that ends early",
       R"({"exfunc":{"fname":"selectCertificate","args":[{"Password":)" + q},
  };
}

TEST(Wipe, NoFreedBlockHoldsThePassword) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator replaces free(): nothing to look into here";
#endif
  const std::vector<Shape> table = shapes();
  {
    // The look-out works on the blocks a loaded library frees: the stand-in
    // core's record of a call keeps its texts unwiped.
    BridgeHost host(BRIDGE_STUB_SO);
    host.invoke(command("getVersion", ""));
    StubCore stub(STUB_CORE_SO);
    ASSERT_TRUE(stub.loaded());
    stub.reset();
    host.invoke(table[0].request);
    ASSERT_EQ(stub.call_count(), 1);
    g_hits = 0;
    g_scanning = true;
    stub.reset();
    g_scanning = false;
    ASSERT_GT(g_hits.load(), 0) << "free() is not the program's";
  }
  for (int level : {0, 3}) {
    SCOPED_TRACE(level);
    BridgeHost host(BRIDGE_STUB_SO);
    host.log_init(false, false, level);
    OutputCapture quiet(1);
    host.invoke(command("getVersion", ""));
    StubCore stub(STUB_CORE_SO);
    ASSERT_TRUE(stub.loaded());
    stub.reset();
    stub.set_mode(kStubAnswerQuiet);
    for (const Shape& shape : table) {
      SCOPED_TRACE(shape.what);
      g_hits = 0;
      g_scanning = true;
      char* reply = host.invoke_raw(shape.request.c_str());
      g_scanning = false;
      ASSERT_NE(reply, nullptr);
      EXPECT_EQ(std::strstr(reply, kMarker), nullptr);
      host.mem_free(reply);
      EXPECT_EQ(g_hits.load(), 0) << "a freed block still held the password";
    }
    stub.reset();
  }
}

}  // namespace
}  // namespace bridge_test
