#include "Symmetrickey.h"

#include "BinData.h"
#include "Wipe.h"
#include "bvapi/csp.h"

namespace morv::security::cert {

using morv::util::BinData;
using morv::util::wipeString;

namespace {

constexpr int kIvLength = 16;

// Random bytes from the toolkit's generator into |out|; false on refusal.
bool randomBytes(int count, std::string& out) {
  BinData random;
  if (BVAPI_CSP_GenRandom(count, random.get()) != 0 || random.size() != count) return false;
  wipeString(out);
  out.assign(reinterpret_cast<const char*>(random.data()), static_cast<size_t>(count));
  return true;
}

bool decodeBase64(const std::string& text, std::string& out) {
  BinData bytes;
  if (bytes.fromBase64(text.c_str()) != 0) return false;
  wipeString(out);
  out = morv::util::textOf(bytes);
  return true;
}

std::string base64Of(const std::string& bytes) { return morv::util::bytesOf(bytes).toBase64(); }

bool modeNeedsIv(int mode) { return mode == 401 || mode == 402 || mode == 403 || mode == 405; }

}  // namespace

Symmetrickey::Entry::~Entry() {
  wipeString(key);
  wipeString(iv);
}

Symmetrickey::~Symmetrickey() = default;

bool Symmetrickey::setProperties(TypeSymmetricKey which, int value) {
  switch (which) {
    case SYMM_ALGORITHM: m_algorithm = value; return true;
    case SYMM_MODE: m_mode = value; return true;
    case SYMM_PADDING: m_padding = value; return true;
  }
  return false;
}

bool Symmetrickey::isSettingPropertyElement() const {
  return m_algorithm >= 301 && m_algorithm <= 322 && m_mode >= 400 && m_mode <= 405 &&
         (m_padding == 0 || m_padding == 1);
}

bool Symmetrickey::findSymmetricProperties(const std::string& name, std::string& key, std::string& iv) const {
  if (name.empty() || m_keys.empty()) return false;
  auto it = m_keys.find(name);
  if (it == m_keys.end()) return false;
  key = it->second.key;
  iv = it->second.iv;
  return true;
}

bool Symmetrickey::findSymmetricKey(const std::string& name) const {
  return !name.empty() && m_keys.find(name) != m_keys.end();
}

bool Symmetrickey::clearSymmetricKey(const std::string& name) { return m_keys.erase(name) > 0; }

int Symmetrickey::baseAlgorithmOf(int algorithm) {
  if (algorithm >= 301 && algorithm <= 307) return algorithm;
  if (algorithm >= 317 && algorithm <= 319) return 305;  // ARIA-128/192/256
  if (algorithm >= 320 && algorithm <= 322) return 303;  // AES-128/192/256
  return -1;
}

int Symmetrickey::keyLengthOf(int algorithm) {
  switch (algorithm) {
    case 301: return 8;
    case 302: return 24;
    case 303: return 16;
    case 304: return 16;
    case 305: return 16;
    case 306: return 8;
    case 307: return 8;
    case 317: return 16;
    case 318: return 24;
    case 319: return 32;
    case 320: return 16;
    case 321: return 24;
    case 322: return 32;
  }
  return -1;
}

unsigned char Symmetrickey::keyBlobHeader(int baseAlgorithm, int mode) {
  unsigned high = 0;
  switch (baseAlgorithm) {
    case 304: high = 1; break;
    case 301:
    case 302: high = 2; break;
    case 305: high = 3; break;
  }
  unsigned low = 0;
  switch (mode) {
    case 400:
    case 402: low = 1; break;
    case 404: low = 2; break;
    case 405: low = 3; break;
    case 403: low = 4; break;
  }
  return static_cast<unsigned char>((high << 4) | low);
}

bool Symmetrickey::generateKey(std::string& key) {
  int length = keyLengthOf(m_algorithm);
  if (length < 0) return false;
  m_baseAlgorithm = baseAlgorithmOf(m_algorithm);
  return randomBytes(length, key);
}

bool Symmetrickey::generateIV(std::string& iv) {
  if (m_mode == 400 || m_mode == 404) return true;
  if (!modeNeedsIv(m_mode)) return false;
  return randomBytes(kIvLength, iv);
}

bool Symmetrickey::matchesCurrent(const Entry& entry) const {
  return entry.algorithm == m_algorithm && entry.mode == m_mode;
}

bool Symmetrickey::storeEntry(const std::string& name, std::string& key, std::string& iv) {
  Entry& entry = m_keys[name];
  entry.key.swap(key);
  entry.iv.swap(iv);
  entry.algorithm = m_algorithm;
  entry.baseAlgorithm = baseAlgorithmOf(m_algorithm);
  entry.mode = m_mode;
  wipeString(key);
  wipeString(iv);
  return true;
}

bool Symmetrickey::createSymmetricKey(const std::string& name) {
  std::string iv;
  return createSymmetricKey(iv, name);
}

bool Symmetrickey::createSymmetricKey(std::string& iv, const std::string& name) {
  if (name.empty() || !isSettingPropertyElement()) return false;
  std::string key;
  std::string newIv = iv;
  auto it = m_keys.find(name);
  if (it != m_keys.end()) {
    // A name keeps the cipher and mode it was made for.
    if (!matchesCurrent(it->second)) return false;
    key = it->second.key;
    if (newIv.empty()) newIv = it->second.iv;
  }
  bool ok = true;
  if (key.empty()) ok = generateKey(key);
  if (ok && newIv.empty()) {
    ok = generateIV(newIv);
    if (ok) iv = newIv;
  }
  if (!ok) {
    wipeString(key);
    wipeString(newIv);
    return false;
  }
  return storeEntry(name, key, newIv);
}

bool Symmetrickey::setKeyIV(const std::string& name, const std::string& key, const std::string& iv) {
  if (name.empty() || key.empty() || iv.empty() || !isSettingPropertyElement()) return false;
  std::string rawKey, rawIv;
  if (!decodeBase64(key, rawKey) || !decodeBase64(iv, rawIv)) {
    wipeString(rawKey);
    wipeString(rawIv);
    return false;
  }
  return storeEntry(name, rawKey, rawIv);
}

std::string Symmetrickey::getSymmetricKeyIV(const std::string& name) const {
  if (name.empty()) return {};
  auto it = m_keys.find(name);
  if (it == m_keys.end() || it->second.key.empty()) return {};
  const Entry& entry = it->second;
  std::string blob;
  blob.reserve(1 + entry.iv.size() + entry.key.size());
  blob.push_back(static_cast<char>(keyBlobHeader(entry.baseAlgorithm, entry.mode)));
  blob += entry.iv;
  blob += entry.key;
  std::string text = base64Of(blob);
  wipeString(blob);
  return text;
}

std::string Symmetrickey::getSymmetricKey(const std::string& name) const {
  auto it = m_keys.find(name);
  return it == m_keys.end() ? std::string() : base64Of(it->second.key);
}

std::string Symmetrickey::getSymmetricIV(const std::string& name) const {
  auto it = m_keys.find(name);
  return it == m_keys.end() ? std::string() : base64Of(it->second.iv);
}

int Symmetrickey::run(bool encrypt, const std::string& name, const std::string& input, std::string& output) {
  if (name.empty() || input.empty() || !isSettingPropertyElement()) return -1;
  auto it = m_keys.find(name);
  if (it == m_keys.end() || !matchesCurrent(it->second)) return -1;
  const Entry& entry = it->second;
  BinData key = morv::util::bytesOf(entry.key);
  BinData iv = morv::util::bytesOf(entry.iv);
  BinData in;
  int rc = in.fromBase64(input.c_str());
  if (rc != 0) return rc;
  BinData out;
  rc = static_cast<int>(encrypt ? BVAPI_CSP_SymEncrypt(entry.baseAlgorithm, entry.mode, m_padding, iv.get(), key.get(),
                                                        in.get(), out.get())
                                : BVAPI_CSP_SymDecrypt(entry.baseAlgorithm, entry.mode, m_padding, iv.get(), key.get(),
                                                        in.get(), out.get()));
  if (rc != 0) return rc;
  output = out.toBase64();
  return 0;
}

int Symmetrickey::symmetricEncrypt(const std::string& name, const std::string& input, std::string& output) {
  return run(true, name, input, output);
}

int Symmetrickey::symmetricDecrypt(const std::string& name, const std::string& input, std::string& output) {
  return run(false, name, input, output);
}

}  // namespace morv::security::cert
