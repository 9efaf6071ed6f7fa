#include "BinData.h"

#include <string.h>

#include <utility>

namespace morv::util {

namespace {

constexpr int kBad = -1;

int code(uint32_t result) { return static_cast<int>(result); }

// takeText copies a toolkit text and wipes and releases the toolkit's block
// (the text may be the Base64 of a key).
std::string takeText(uint32_t result, char* text) {
  std::string out;
  if (result == 0 && text != nullptr) out = text;
  if (text != nullptr) {
    explicit_bzero(text, strlen(text));
    BV_free(text);
  }
  return out;
}

}  // namespace

BinData::BinData() : m_data{0, nullptr} {}

BinData::BinData(const BinData& other) : BinData() { copy(other); }

BinData::BinData(BinData&& other) noexcept : m_data(other.m_data) { other.m_data = {0, nullptr}; }

BinData::BinData(const _UString& source) : BinData() { copy(source); }

BinData::BinData(const unsigned char* bytes, size_t count) : BinData() { copy(bytes, count); }

BinData& BinData::operator=(const BinData& other) {
  if (this != &other) copy(other);
  return *this;
}

BinData& BinData::operator=(BinData&& other) noexcept {
  if (this != &other) {
    reset();
    m_data = other.m_data;
    other.m_data = {0, nullptr};
  }
  return *this;
}

BinData::~BinData() { reset(); }

bool BinData::isEmpty() const { return m_data.length <= 0; }

void BinData::reset() {
  BVAPI_BIN_Reset(&m_data);
  m_data = {0, nullptr};
}

int BinData::compare(const BinData& other) const { return BVAPI_BIN_Cmp(&m_data, &other.m_data); }

int BinData::compare(const _UString& other) const { return BVAPI_BIN_Cmp(&m_data, &other); }

int BinData::compare(const unsigned char* bytes, size_t count) const {
  if (!fitsUString(count)) return 1;
  _UString other{static_cast<int32_t>(count), const_cast<unsigned char*>(bytes)};
  return BVAPI_BIN_Cmp(&m_data, &other);
}

int BinData::copy(const _UString& source) {
  // Copy into a fresh buffer first: the source may be this buffer's own.
  _UString fresh{0, nullptr};
  uint32_t rc = BVAPI_BIN_Copy(&fresh, &source);
  reset();
  if (rc != 0) {
    BVAPI_BIN_Reset(&fresh);
    return code(rc);
  }
  m_data = fresh;
  return 0;
}

int BinData::copy(const BinData& source) { return copy(source.m_data); }

int BinData::copy(const unsigned char* bytes, size_t count) {
  if (!fitsUString(count) || (bytes == nullptr && count > 0)) {
    reset();
    return kBad;
  }
  _UString source{static_cast<int32_t>(count), const_cast<unsigned char*>(bytes)};
  return copy(source);
}

int BinData::resize(size_t n) {
  if (!fitsUString(n)) return kBad;
  return code(BVAPI_BIN_Resize(&m_data, static_cast<int32_t>(n)));
}

int BinData::append(const _UString& more) { return code(BVAPI_BIN_Append(&m_data, &more)); }

int BinData::append(const BinData& more) { return append(more.m_data); }

int BinData::append(const unsigned char* bytes, size_t count) {
  if (!fitsUString(count) || (bytes == nullptr && count > 0)) return kBad;
  _UString more{static_cast<int32_t>(count), const_cast<unsigned char*>(bytes)};
  return append(more);
}

int BinData::fromBase64(const char* text) {
  reset();
  return code(BVAPI_BIN_DecodeBase64(&m_data, text));
}

int BinData::fromHex(const char* text) {
  reset();
  return code(BVAPI_BIN_DecodeHex(&m_data, text));
}

int BinData::fromPem(const char* text, const char* lineEnd) {
  reset();
  return code(BVAPI_BIN_DecodePEMEx(&m_data, text, lineEnd));
}

std::string BinData::toPem(int kind, const char* lineEnd) const {
  char* text = nullptr;
  uint32_t rc = BVAPI_BIN_EncodePEMEx(&text, kind, &m_data, lineEnd);
  return takeText(rc, text);
}

std::string BinData::toHex() const {
  if (isEmpty()) return {};
  char* text = nullptr;
  uint32_t rc = BVAPI_BIN_EncodeHex(&text, &m_data);
  return takeText(rc, text);
}

std::string BinData::toBase64() const {
  if (isEmpty()) return {};
  char* text = nullptr;
  uint32_t rc = BVAPI_BIN_EncodeBase64(&text, &m_data);
  return takeText(rc, text);
}

}  // namespace morv::util
