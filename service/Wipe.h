// Wiping of secrets held in standard strings (passwords, decrypted keys and
// their Base64 forms) before their memory is released or reused.
#ifndef MORV_SERVICE_WIPE_H
#define MORV_SERVICE_WIPE_H

#include <string.h>

#include <string>

namespace morv::util {

// wipeString overwrites every byte the string owns, its spare capacity
// included, and leaves it empty.
inline void wipeString(std::string& text) {
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}

// SecretString: a std::string that is wiped when it goes out of scope.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string text) : m_text(std::move(text)) {}
  ~SecretString() { wipeString(m_text); }
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  std::string& str() { return m_text; }
  const std::string& str() const { return m_text; }

 private:
  std::string m_text;
};

}  // namespace morv::util

#endif
