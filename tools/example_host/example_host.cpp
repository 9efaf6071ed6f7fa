// Example host: loads libtiravenvz.so with dlopen and drives it the way a
// host application does, one JSON command at a time through Invoker; each
// reply is printed and released with MEMFree.
//
//   example_host <path to libtiravenvz.so> [command-file]
//
// The command file holds one JSON command per line (lines starting with '#'
// are skipped); without it a fixed sequence is sent.  A line may contain
// @CERTID@, replaced with the certificate identifier of the last
// selectCertificate reply.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using InvokerFn = char* (*)(const char*, void*);
using MemFreeFn = void (*)(void*);
using LogInitFn = void (*)(bool, bool, int);

const std::vector<std::string> kDefaultCommands = {
    R"({"exfunc":{"fname":"getVersion","args":[{}]}})",
    R"({"exfunc":{"fname":"selectStorage","args":[{"storageType":"HDD"}]}})",
};

// Finds the value of "certID" in a reply, if any.
std::string find_cert_id(const std::string& reply) {
  const std::string key = "\"certID\"";
  auto k = reply.find(key);
  if (k == std::string::npos) return {};
  auto q1 = reply.find('"', reply.find(':', k + key.size()));
  if (q1 == std::string::npos) return {};
  auto q2 = reply.find('"', q1 + 1);
  if (q2 == std::string::npos) return {};
  return reply.substr(q1 + 1, q2 - q1 - 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <libtiravenvz.so> [command-file]\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], dlerror());
    return 1;
  }
  auto invoker = reinterpret_cast<InvokerFn>(dlsym(lib, "Invoker"));
  auto mem_free = reinterpret_cast<MemFreeFn>(dlsym(lib, "MEMFree"));
  auto log_init = reinterpret_cast<LogInitFn>(dlsym(lib, "Log_Init"));
  if (invoker == nullptr || mem_free == nullptr) {
    std::fprintf(stderr, "the bridge does not export Invoker and MEMFree\n");
    return 1;
  }
  if (log_init != nullptr) log_init(false, false, 1);

  std::vector<std::string> commands;
  if (argc > 2) {
    std::ifstream in(argv[2]);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] != '#') commands.push_back(line);
    }
  } else {
    commands = kDefaultCommands;
  }

  std::string cert_id;
  for (std::string cmd : commands) {
    for (auto p = cmd.find("@CERTID@"); p != std::string::npos; p = cmd.find("@CERTID@")) {
      cmd.replace(p, 8, cert_id);
    }
    std::cout << ">>> " << cmd << "\n" << std::flush;
    char* reply = invoker(cmd.c_str(), nullptr);
    if (reply == nullptr) {
      std::cout << "<<< (null reply)\n";
      continue;
    }
    std::string text(reply);
    mem_free(reply);
    std::cout << "<<< " << text << (text.empty() || text.back() != '\n' ? "\n" : "") << std::flush;
    if (cmd.find("selectCertificate") != std::string::npos) {
      std::string id = find_cert_id(text);
      if (!id.empty()) cert_id = id;
    }
  }
  return 0;
}
