// The certificate service as a host meets it: selectCertificate (list the
// store, open the key with the password) and generateSignatureData through
// the bridge, each the median of many runs after the first load.
//
//   commands_bench <libtiravenvz.so> <password> [runs]
//
// The bridge opens the core of its bundle folder, which reads the user's
// store of its build (tools/fixtures/install_store.sh lays it out).  Entry 1
// of the home store is selected.  Prints one line per command:
//   <command> median_ms=<m> min_ms=<m> runs=<n>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using InvokerFn = char* (*)(const char*, void*);
using MemFreeFn = void (*)(void*);

InvokerFn g_invoker;
MemFreeFn g_free;

std::string call(const std::string& command) {
  char* reply = g_invoker(command.c_str(), nullptr);
  if (reply == nullptr) return {};
  std::string text(reply);
  g_free(reply);
  return text;
}

std::string certIdOf(const std::string& reply) {
  auto k = reply.find("\"certID\"");
  if (k == std::string::npos) return {};
  auto q1 = reply.find('"', reply.find(':', k + 8));
  auto q2 = reply.find('"', q1 + 1);
  return reply.substr(q1 + 1, q2 - q1 - 1);
}

void report(const char* name, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s median_ms=%.3f min_ms=%.3f runs=%zu\n", name, ms[ms.size() / 2], ms.front(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <libtiravenvz.so> <password> [runs]\n", argv[0]);
    return 2;
  }
  int runs = argc > 3 ? std::atoi(argv[3]) : 200;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], dlerror());
    return 1;
  }
  g_invoker = reinterpret_cast<InvokerFn>(dlsym(lib, "Invoker"));
  g_free = reinterpret_cast<MemFreeFn>(dlsym(lib, "MEMFree"));
  if (g_invoker == nullptr || g_free == nullptr) return 1;

  const std::string list = R"({"exfunc":{"fname":"selectStorage","args":[{"mediaType":"HDD","extraValue":"NULL"}]}})";
  const std::string select = std::string(R"({"exfunc":{"fname":"selectCertificate","args":[{"ID":"1","password":")") +
                             argv[2] + R"(","certID":"bench@example"}]}})";
  // The first load of the core, and a check that the store answers.
  call(list);
  std::string id = certIdOf(call(select));
  if (id.empty()) {
    std::fprintf(stderr, "selectCertificate failed: is the store laid out and the password right?\n");
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> selectMs, signMs;
  for (int i = 0; i < runs; ++i) {
    call(list);  // a selection needs a current list
    auto t0 = Clock::now();
    std::string reply = call(select);
    auto t1 = Clock::now();
    if (certIdOf(reply).empty()) return 1;
    selectMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  const std::string sign =
      R"({"exfunc":{"fname":"generateSignatureData","args":[{"certType":"SignCert","sourceString":"benchmark data","algorithm":"SHA256","certID":"bench@example"}]}})";
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    std::string reply = call(sign);
    auto t1 = Clock::now();
    if (reply.find("generateSignatureData") == std::string::npos) return 1;
    signMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  report("selectCertificate", selectMs);
  report("generateSignatureData", signMs);
  return 0;
}
