// runCommand: the one guard every exported command of the core runs its body
// through.  Nothing thrown inside (a failed allocation, a library check)
// crosses the C boundary: the command then answers a null pointer, which the
// bridge turns into its own error reply.
#ifndef MORV_SERVICE_COMMANDGUARD_H
#define MORV_SERVICE_COMMANDGUARD_H

#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "BinData.h"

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

// argumentsFit: no text argument is longer than a toolkit buffer holds
// (2^31 - 1 octets).  A command refuses a longer one (null) before it copies
// or reads it: no text is scanned past that bound.  Null arguments pass; each
// command refuses those itself.
inline bool argumentsFit(std::initializer_list<const char*> texts) noexcept {
  constexpr size_t kLongest = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  for (const char* text : texts)
    if (text != nullptr && !morv::util::fitsUString(strnlen(text, kLongest + 1))) return false;
  return true;
}

#endif
