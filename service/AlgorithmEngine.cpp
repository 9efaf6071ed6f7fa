#include "AlgorithmEngine.h"

#include "zrcrypt/module.h"

namespace morv::security::crypto {

namespace {

struct Row {
  const char* name;
  int32_t number;
};

template <size_t N>
int32_t lookUp(const Row (&table)[N], const std::string& name) {
  if (name.empty()) return -1;
  for (const Row& row : table)
    if (name == row.name) return row.number;
  return -1;
}

constexpr Row kCiphers[] = {{"DES", 301},     {"3DES", 302},    {"AES", 303},     {"SEED", 304},  {"ARIA", 305},
                            {"RC2", 306},     {"RC4", 307},     {"ARIA128", 317}, {"ARIA192", 318},
                            {"ARIA256", 319}, {"AES128", 320},  {"AES192", 321},  {"AES256", 322}};
constexpr Row kModes[] = {{"NON", 400}, {"CTR", 401}, {"CBC", 402}, {"CFB", 403}, {"ECB", 404}, {"OFB", 405}};
constexpr Row kPaddings[] = {{"NOPADDING", 0}, {"PADDING", 1}};
constexpr Row kHashes[] = {{"MD5", 100},    {"HAS160", 101}, {"SHA1", 102},  {"SHA224", 103},
                           {"SHA256", 104}, {"SHA384", 105}, {"SHA512", 106}};
constexpr Row kHMACs[] = {{"MD5", 600},    {"HAS160", 601}, {"SHA1", 602},  {"SHA224", 603},
                          {"SHA256", 604}, {"SHA384", 605}, {"SHA512", 606}};
constexpr Row kSignatures[] = {{"SHA1", 201}, {"SHA224", 202}, {"SHA256", 203}, {"SHA384", 204}, {"SHA512", 205}};
constexpr Row kRSASchemes[] = {{"V15", 500}, {"V21", 501}};

// Key length in bytes by cipher number (3DES: a three-key triple DES key).
struct Length {
  int32_t number;
  int32_t bytes;
};
constexpr Length kKeyLengths[] = {{301, 8},  {302, 24}, {303, 16}, {304, 16}, {305, 16}, {306, 8},  {307, 8},
                                  {317, 16}, {318, 24}, {319, 32}, {320, 16}, {321, 24}, {322, 32}};

}  // namespace

int32_t AlgorithmEngine::getSymmAlg(const std::string& name) { return lookUp(kCiphers, name); }
int32_t AlgorithmEngine::getSymmMode(const std::string& name) { return lookUp(kModes, name); }
int32_t AlgorithmEngine::getPaddingOption(const std::string& name) { return lookUp(kPaddings, name); }
int32_t AlgorithmEngine::getSignAlg(const std::string& name) { return lookUp(kSignatures, name); }
int32_t AlgorithmEngine::getHashAlg(const std::string& name) { return lookUp(kHashes, name); }
int32_t AlgorithmEngine::getHMACAlg(const std::string& name) { return lookUp(kHMACs, name); }
int32_t AlgorithmEngine::getRSAVersion(const std::string& name) { return lookUp(kRSASchemes, name); }

bool AlgorithmEngine::setSymmAlgorithm(const std::string& algorithm) {
  std::string cipher = algorithm, mode, padding;
  size_t slash = algorithm.find('/');
  if (slash != std::string::npos) {
    cipher = algorithm.substr(0, slash);
    std::string rest = algorithm.substr(slash + 1);
    size_t second = rest.find('/');
    mode = rest.substr(0, second);
    if (second != std::string::npos) padding = rest.substr(second + 1);
  }
  int32_t number = getSymmAlg(cipher);
  if (number == -1) return false;
  m_algorithm = number;
  number = getSymmMode(mode);
  if (number == -1) return false;
  m_mode = number;
  number = getPaddingOption(padding);
  if (number == -1) return false;
  m_padding = number;
  return true;
}

bool AlgorithmEngine::setAlgorithm(int algorithm) {
  m_algorithm = algorithm;
  return true;
}

bool AlgorithmEngine::setMode(int mode) {
  m_mode = mode;
  return true;
}

bool AlgorithmEngine::setPadding(int padding) {
  m_padding = padding;
  return true;
}

int32_t AlgorithmEngine::getKeyLength(int algorithm) {
  for (const Length& row : kKeyLengths) {
    if (row.number == algorithm) {
      m_keyLength = row.bytes;
      return row.bytes;
    }
  }
  return -1;
}

bool cipherModeRuns(int32_t mode) { return mode >= ZR_MODE_CBC && mode <= ZR_MODE_OFB; }

}  // namespace morv::security::crypto
