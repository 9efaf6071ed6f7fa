// Requests full of JSON comments through the bridge, time of one call each.
// The bridge reads every request whole before it dispatches, comments
// included; this program times that reading on requests that are almost
// nothing but comments, with a command the bridge answers by itself.
//
//   request_bench [--filler TEXT] <libtiravenvz.so> <shape>[,<shape>...] <MiB>...
//
// Each shape is the getVersion request with the filler (default "/**/",
// repeated) at one place, as many times as brings the request to the size
// asked:
//   fname    after the value of "fname":
//              {"exfunc":{"fname":"getVersion"/**//**/...,"args":[{}]}}
//   args     after the element of "args":
//              {"exfunc":{"fname":"getVersion","args":[{}/**//**/...]}}
//   root     after the root:
//              {"exfunc":{"fname":"getVersion","args":[{}]}}/**//**/...
//   members  between the members of "exfunc":
//              {"exfunc":{"fname":"getVersion",/**//**/..."args":[{}]}}
// The filler "//\n" makes them line comments, and " " plain white space to
// set beside them.
//
// After one untimed call of the small request (which also opens the core
// from the bridge's bundle folder), each shape is called once at each size,
// in the order given, the request built beforehand. The reply must be
// exactly {"version" : "1.1.1.2"}: any other stops the run with status 1
// before its figures are printed. One line per shape and size:
//   <shape> mib=M bytes=B fillers=F cpu_ms=C ms=W
// with C the CPU time of the process during the call and W its wall time.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cert_files.h"

namespace {

using InvokerFn = char* (*)(const char*, void*);
using MemFreeFn = void (*)(void*);

const char kVersionReply[] = R"({"version" : "1.1.1.2"})";
const char kSmallRequest[] = R"({"exfunc":{"fname":"getVersion","args":[{}]}})";

// A shape: the request's text before the filler and after it.
struct Shape {
  const char* name;
  const char* before;
  const char* after;
};

const Shape kShapes[] = {
    {"fname", R"({"exfunc":{"fname":"getVersion")", R"(,"args":[{}]}})"},
    {"args", R"({"exfunc":{"fname":"getVersion","args":[{})", R"(]}})"},
    {"root", R"({"exfunc":{"fname":"getVersion","args":[{}]}})", ""},
    {"members", R"({"exfunc":{"fname":"getVersion",)", R"("args":[{}]}})"},
};

const Shape* find_shape(const std::string& name) {
  for (const Shape& shape : kShapes)
    if (name == shape.name) return &shape;
  return nullptr;
}

// The shape's request of about `bytes` octets (never less than the request
// with one filler); `fillers` is set to the number of fillers in it.
std::string request_of(const Shape& shape, const std::string& filler, size_t bytes, size_t* fillers) {
  const size_t fixed = std::strlen(shape.before) + std::strlen(shape.after);
  const size_t count = bytes > fixed + filler.size() ? (bytes - fixed) / filler.size() : 1;
  std::string out;
  out.reserve(fixed + count * filler.size());
  out += shape.before;
  for (size_t i = 0; i < count; ++i) out += filler;
  out += shape.after;
  *fillers = count;
  return out;
}

// Answers true when the call's reply is the version reply; else says what
// came back on standard error.
bool answered(const char* what, const char* reply) {
  if (reply != nullptr && std::strcmp(reply, kVersionReply) == 0) return true;
  std::fprintf(stderr, "request_bench: %s: the bridge answered %.300s instead of %s\n", what,
               reply != nullptr ? reply : "(nothing)", kVersionReply);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string filler = "/**/";
  int at = 1;
  if (argc > 2 && std::strcmp(argv[1], "--filler") == 0) {
    filler = argv[2];
    at = 3;
  }
  if (argc - at < 3 || filler.empty()) {
    std::fprintf(stderr, "usage: %s [--filler TEXT] <libtiravenvz.so> <shape>[,<shape>...] <MiB>...\n", argv[0]);
    return 2;
  }
  const char* library = argv[at];
  std::vector<const Shape*> shapes;
  for (std::string list = argv[at + 1];;) {
    const size_t comma = list.find(',');
    const Shape* shape = find_shape(list.substr(0, comma));
    if (shape == nullptr) {
      std::fprintf(stderr, "request_bench: no shape %s (fname, args, root, members)\n",
                   list.substr(0, comma).c_str());
      return 2;
    }
    shapes.push_back(shape);
    if (comma == std::string::npos) break;
    list.erase(0, comma + 1);
  }
  std::vector<double> sizes;
  for (int i = at + 2; i < argc; ++i) {
    const double mib = std::atof(argv[i]);
    if (!(mib > 0) || mib > 1024) {
      std::fprintf(stderr, "request_bench: a size takes more than 0 and at most 1024 MiB: %s\n", argv[i]);
      return 2;
    }
    sizes.push_back(mib);
  }

  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "request_bench: cannot open %s: %s\n", library, dlerror());
    return 1;
  }
  auto invoker = reinterpret_cast<InvokerFn>(dlsym(lib, "Invoker"));
  auto release = reinterpret_cast<MemFreeFn>(dlsym(lib, "MEMFree"));
  if (invoker == nullptr || release == nullptr) {
    std::fprintf(stderr, "request_bench: %s lacks Invoker or MEMFree\n", library);
    return 1;
  }

  // The first call opens the core: never timed.
  char* reply = invoker(kSmallRequest, nullptr);
  const bool warm = answered("the small request", reply);
  release(reply);
  if (!warm) return 1;

  using Clock = std::chrono::steady_clock;
  for (const Shape* shape : shapes) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      const double mib = sizes[i];
      size_t fillers = 0;
      std::string request = request_of(*shape, filler, static_cast<size_t>(mib * 1024 * 1024), &fillers);
      const double cpu0 = bench::cpu_seconds();
      const auto t0 = Clock::now();
      reply = invoker(request.c_str(), nullptr);
      const auto t1 = Clock::now();
      const double cpu1 = bench::cpu_seconds();
      const std::string what = std::string(shape->name) + " at " + argv[at + 2 + static_cast<int>(i)] + " MiB";
      const bool ok = answered(what.c_str(), reply);
      release(reply);
      if (!ok) return 1;
      std::printf("%s mib=%g bytes=%zu fillers=%zu cpu_ms=%.3f ms=%.3f\n", shape->name, mib, request.size(),
                  fillers, (cpu1 - cpu0) * 1e3, std::chrono::duration<double, std::milli>(t1 - t0).count());
      std::fflush(stdout);
    }
  }
  return 0;
}
