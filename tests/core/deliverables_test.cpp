// The three deliverables: both libraries open with dlopen, each exports
// exactly the names of its committed golden list (nothing internal leaks,
// nothing goes missing unnoticed) and of its export lists, and the core
// defines every public entry that callers bind by name.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "bvapi/asn.h"
#include "bvapi/csp.h"
#include "process.h"

namespace {

std::set<std::string> exported_names(const std::string& so) {
  auto r = morv_test::run_process({"nm", "-D", "--defined-only", so});
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string addr, type, name;
    if (!(fields >> addr >> type >> name)) continue;
    auto at = name.find('@');
    if (at != std::string::npos) name.resize(at);
    names.insert(name);
  }
  return names;
}

std::set<std::string> listed_names(const std::string& file, bool version_script) {
  std::ifstream in(file);
  EXPECT_TRUE(in.good()) << file;
  std::set<std::string> names;
  std::regex entry(version_script ? R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*;\s*$)"
                                  : R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) names.insert(m[1]);
  }
  return names;
}

void expect_same(const std::set<std::string>& got, const std::set<std::string>& want) {
  for (const auto& n : want) EXPECT_TRUE(got.count(n)) << "listed but not exported: " << n;
  for (const auto& n : got) EXPECT_TRUE(want.count(n)) << "exported but not listed: " << n;
}

// Compares what a library exports with its golden list and, on a difference,
// says every name that differs and how to accept a deliberate change.
void expect_golden(const std::string& so, const std::string& library) {
  const std::string golden = std::string(MORV_EXPORT_GOLDEN_DIR) + "/" + library + ".exports";
  const std::set<std::string> want = listed_names(golden, false);
  const std::set<std::string> got = exported_names(so);
  std::string missing, extra;
  for (const auto& n : want) {
    if (!got.count(n)) missing += " " + n;
  }
  for (const auto& n : got) {
    if (!want.count(n)) extra += " " + n;
  }
  EXPECT_TRUE(missing.empty() && extra.empty())
      << library << " does not export what " << golden << " lists.\n"
      << "  in the golden list, not exported:" << (missing.empty() ? " -" : missing) << "\n"
      << "  exported, not in the golden list:" << (extra.empty() ? " -" : extra) << "\n"
      << "If the change is deliberate (names added to or removed from an exports*.txt or the\n"
      << "schema), accept it with\n"
      << "    cmake --build " << MORV_BUILD_DIR << " --target update_export_lists\n"
      << "and commit tests/core/golden/ together with the change.";
}

// The names that dlsym does not find in the core, each after a space; "" when
// all resolve.
std::string unresolved_in_core(const std::set<std::string>& names) {
  void* h = dlopen(MORV_CORE_SO, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) return std::string("the core does not open: ") + dlerror();
  std::string missing;
  for (const auto& n : names) {
    if (dlsym(h, n.c_str()) == nullptr) missing += " " + n;
  }
  dlclose(h);
  return missing;
}

TEST(Deliverables, CoreExportsExactlyItsGoldenList) { expect_golden(MORV_CORE_SO, "MORVModuleVZ"); }

TEST(Deliverables, BridgeExportsExactlyItsGoldenList) {
  expect_golden(MORV_BRIDGE_SO, "tiravenvz");
}

TEST(Deliverables, CoreExportsExactlyItsList) {
  expect_same(exported_names(MORV_CORE_SO), listed_names(MORV_CORE_EXPORTS, false));
}

// Every entry that callers bind by name resolves in the core, the runtime's
// release, copy and compare entries among them.
TEST(Deliverables, CoreDefinesEveryPublicEntry) {
  const std::set<std::string> entries = listed_names(MORV_PUBLIC_ENTRIES, false);
  ASSERT_GT(entries.size(), 500u);
  for (const char* n : {"asn1FreePDU", "asn1CpyValue", "asn1CmpValue", "asn1FreeBuf", "asn1Decode",
                        "id_sha224", "id_sha384", "id_sha512", "PKIX1Implicit88_id_ce"}) {
    EXPECT_TRUE(entries.count(n)) << n;
  }
  EXPECT_EQ(unresolved_in_core(entries), "") << "not found in the core";
}

TEST(Deliverables, BridgeExportsExactlyItsList) {
  auto want = listed_names(MORV_BRIDGE_MAP, true);
  EXPECT_EQ(want, (std::set<std::string>{"Invoker", "Log_Init", "MEMFree"}));
  expect_same(exported_names(MORV_BRIDGE_SO), want);
}

TEST(Deliverables, CoreFileNameHasNoLibPrefix) {
  std::string path = MORV_CORE_SO;
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "MORVModuleVZ.so");
}

TEST(Deliverables, CoreLoadsAndRunsItsLoadHooks) {
  // Open and close the core in a child whose standard output is a pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    void* h = dlopen(MORV_CORE_SO, RTLD_NOW | RTLD_LOCAL);
    std::printf("%s\n", h ? "loaded" : dlerror());
    std::fflush(stdout);
    if (h) dlclose(h);
    std::fflush(stdout);
    _exit(h ? 0 : 1);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out, "MORVModuleVZ.so dllLoad \nloaded\nMORVModuleVZ.so dllUnload \n");
}

TEST(Deliverables, LibrariesOpenWithDlopen) {
  for (const char* so : {MORV_CORE_SO, MORV_BRIDGE_SO}) {
    void* h = dlopen(so, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << so << ": " << dlerror();
    if (std::string(so) == MORV_BRIDGE_SO) {
      EXPECT_NE(dlsym(h, "Invoker"), nullptr);
      EXPECT_NE(dlsym(h, "MEMFree"), nullptr);
      EXPECT_NE(dlsym(h, "Log_Init"), nullptr);
    }
    dlclose(h);
  }
}

// Every object that a public header declares extern is process-wide state a
// host may bind by name: the core exports each one.
TEST(Deliverables, CoreExportsEveryGlobalOfItsPublicHeaders) {
  // "extern <type> name;" or "extern <type> name[n];", not extern "C".
  const std::regex declaration(R"(^\s*extern\s+(?!")[^;(]*?\b([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*;)");
  std::set<std::string> globals;
  for (const char* folder : {"src/include", "asn1/runtime/include", "crypto/include"}) {
    const std::string root = std::string(MORV_SOURCE_DIR) + "/" + folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.path().extension() != ".h") continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, declaration)) globals.insert(m[1]);
      }
    }
  }
  for (const char* n :
       {"e_errno", "asn1Count", "_world", "s_pCryptoCTX", "g_iInitCount", "pkix1"}) {
    EXPECT_TRUE(globals.count(n)) << "the scan of the public headers missed " << n;
  }
  EXPECT_EQ(unresolved_in_core(globals), "") << "declared extern in a public header, not exported";
}

// A host that reads the toolkit's state by name sees what the calls left
// there: e_errno holds the code of the last ASN-layer result, the world's and
// the crypto context's use counts follow their openings and releases.
TEST(Deliverables, HostReadsTheToolkitStateByName) {
  void* h = dlopen(MORV_CORE_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto* last_code = static_cast<int32_t*>(dlsym(h, "e_errno"));
  auto* world_uses = static_cast<int32_t*>(dlsym(h, "asn1Count"));
  auto* world = static_cast<Asn1World**>(dlsym(h, "_world"));
  auto* context = static_cast<CryptoCTX**>(dlsym(h, "s_pCryptoCTX"));
  auto* context_uses = static_cast<int32_t*>(dlsym(h, "g_iInitCount"));
  auto world_init = reinterpret_cast<decltype(&ASN_Asn1Init)>(dlsym(h, "ASN_Asn1Init"));
  auto world_release = reinterpret_cast<decltype(&ASN_Asn1Release)>(dlsym(h, "ASN_Asn1Release"));
  auto encode = reinterpret_cast<decltype(&CL_GetEncodedPDU)>(dlsym(h, "CL_GetEncodedPDU"));
  auto oid_compare = reinterpret_cast<decltype(&ASN_oidcmp)>(dlsym(h, "ASN_oidcmp"));
  auto csp_init =
      reinterpret_cast<decltype(&BVAPI_CSP_InitNoCfgPath)>(dlsym(h, "BVAPI_CSP_InitNoCfgPath"));
  for (const void* p : {static_cast<const void*>(last_code), static_cast<const void*>(world_uses),
                        static_cast<const void*>(world), static_cast<const void*>(context),
                        static_cast<const void*>(context_uses)}) {
    ASSERT_NE(p, nullptr) << "a global of the public headers is not exported";
  }
  auto csp_release = reinterpret_cast<decltype(&BVAPI_CSP_Release)>(dlsym(h, "BVAPI_CSP_Release"));
  ASSERT_TRUE(world_init && world_release && encode && oid_compare && csp_init && csp_release);

  const int32_t uses = *world_uses;
  ASSERT_EQ(world_init(), 0u);
  EXPECT_EQ(*world_uses, uses + 1);
  EXPECT_NE(*world, nullptr);

  uint8_t octets[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
  EncodedOid oid{};
  oid.length = sizeof octets;
  oid.value = octets;
  // Each step leaves its code in e_errno, whatever stood there before.
  *last_code = 12345;
  EXPECT_EQ(oid_compare(&oid, &oid), 0);
  EXPECT_EQ(*last_code, 0);
  _UString out{};
  EXPECT_EQ(encode(100000, nullptr, &out), ASN_ERR_ENCODE);  // no such PDU
  EXPECT_EQ(*last_code, static_cast<int32_t>(ASN_ERR_ENCODE));
  EXPECT_EQ(oid_compare(&oid, &oid), 0);
  EXPECT_EQ(*last_code, 0);

  EXPECT_EQ(world_release(), 0u);
  EXPECT_EQ(*world_uses, uses);

  ASSERT_EQ(csp_init(), 0u);
  EXPECT_NE(*context, nullptr);
  EXPECT_EQ(*context_uses, 1);
  EXPECT_EQ(csp_release(), 0u);
  EXPECT_EQ(*context, nullptr);
  dlclose(h);
}

TEST(Deliverables, HelperIsAnExecutableProgram) {
  struct stat st{};
  ASSERT_EQ(stat(MORV_HELPER_EXE, &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

}  // namespace
