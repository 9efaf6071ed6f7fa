// runCommand: the one guard every exported command of the core runs its body
// through.  Nothing thrown inside (a failed allocation, a library check)
// crosses the C boundary: the command then answers a null pointer, which the
// bridge turns into its own error reply.
#ifndef MORV_SERVICE_COMMANDGUARD_H
#define MORV_SERVICE_COMMANDGUARD_H

#include <cstdio>
#include <exception>

template <class Body>
char* runCommand(const char* name, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: failed\n", name);
  }
  return nullptr;
}

#endif
