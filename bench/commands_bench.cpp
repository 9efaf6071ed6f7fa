// The certificate service as a host meets it: selectCertificate (list the
// store, open the key with the password) and generateSignatureData through
// the bridge, each the median of many runs after the first load.
//
//   commands_bench <libtiravenvz.so> <password> [runs]
//
// With a source file, one call of a signing command over the file's bytes
// as "sourceString" (the file must be JSON-safe text: no quote, backslash or
// control character), after the selection:
//
//   commands_bench <libtiravenvz.so> <password> large <command> <file> [reply-file]
//
// prints "<command> bytes=<n> ms=<wall time of the call> cpu_ms=<its CPU
// time> rss_mb=<peak resident memory beyond what the process held with its
// request built>"
// and writes the reply's text to reply-file when given.  The peak is the
// kernel's high-water mark, reset just before the call (clear_refs).
//
// The bridge opens the core of its bundle folder, which reads the user's
// store of its build (tools/fixtures/install_store.sh lays it out).  Entry 1
// of the home store is selected.  Prints one line per command:
//   <command> median_ms=<m> min_ms=<m> runs=<n>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

// CPU time (user and system) of the process so far, in milliseconds: on a
// shared machine it counts what the call costs, not the wait for a core.
double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unread.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

// Sets the high-water mark of resident memory back to the current figure.
bool resetPeak() {
  int fd = open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return false;
  bool ok = write(fd, "5", 1) == 1;
  close(fd);
  return ok;
}

int large(const std::string& command, const char* file, const char* replyFile) {
  std::string request;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file);
      return 1;
    }
    std::string extra = command == "generateSignatureData" ? R"(,"algorithm":"SHA256")" : "";
    request = R"({"exfunc":{"fname":")" + command + R"(","args":[{"certType":"SignCert")" + extra +
              R"(,"certID":"bench@example","sourceString":")";
    request.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    request += "\"}]}}";
  }
  request.shrink_to_fit();
  const size_t bytes = request.size();
  if (!resetPeak()) {
    std::fprintf(stderr, "cannot reset the peak of resident memory\n");
    return 1;
  }
  const long before = statusKb("VmRSS");
  using Clock = std::chrono::steady_clock;
  const double cpu0 = cpuMs();
  auto t0 = Clock::now();
  char* reply = g_invoker(request.c_str(), nullptr);
  auto t1 = Clock::now();
  const double cpu1 = cpuMs();
  const long peak = statusKb("VmHWM");
  if (reply == nullptr || std::strstr(reply, command.c_str()) == nullptr) {
    std::fprintf(stderr, "%s failed\n", command.c_str());
    return 1;
  }
  if (replyFile != nullptr) std::ofstream(replyFile, std::ios::binary) << reply;
  g_free(reply);
  std::printf("%s bytes=%zu ms=%.1f cpu_ms=%.1f rss_mb=%.1f\n", command.c_str(), bytes,
              std::chrono::duration<double, std::milli>(t1 - t0).count(), cpu1 - cpu0, (peak - before) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <libtiravenvz.so> <password> [runs | large <command> <file> [reply-file]]\n",
                 argv[0]);
    return 2;
  }
  int runs = argc > 3 ? std::atoi(argv[3]) : 200;
  if (runs < 1) runs = 1;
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
  if (argc > 5 && std::string(argv[3]) == "large") return large(argv[4], argv[5], argc > 6 ? argv[6] : nullptr);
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
