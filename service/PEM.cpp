#include "PEM.h"

#include <algorithm>
#include <cstring>

#include "zrcrypt/text.h"

namespace morv::security::cert {

namespace {

constexpr char kLF = '\n';
constexpr const char* kDashes = "-----";

bool armourLines(int type, std::string& header, std::string& footer) {
  switch (type) {
    case PEM_CERTIFICATE:
      header = "-----BEGIN CERTIFICATE-----";
      footer = "-----END CERTIFICATE-----";
      return true;
    case PEM_PKCS7:
      header = "-----BEGIN PKCS7-----";
      footer = "-----END PKCS7-----";
      return true;
    default:
      return false;
  }
}

std::string withoutLF(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != kLF) out.push_back(c);
  return out;
}

}  // namespace

PEM::~PEM() = default;

int PEM::checkPEM(std::string text) {
  size_t first = text.find(kLF);
  if (first == std::string::npos) return 0;
  size_t last = text.rfind(kLF);
  auto dashes = [&](size_t from, size_t to) {
    return static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                       text.begin() + static_cast<std::ptrdiff_t>(to), '-'));
  };
  int count = dashes(0, first) + dashes(last, text.size());
  if (count != 20) return count;
  if (text.find("-----BEGIN") == std::string::npos) return -1;
  // The footer's closing dashes end the text, or end it but for one
  // character.
  if (text.size() < 6 || text.find(kDashes, text.size() - 6) == std::string::npos) return -1;
  return 20;
}

std::string PEM::saveCertToRemoveCRLP(std::string text) {
  size_t open = text.find(kDashes);
  if (open == std::string::npos) return withoutLF(text);
  // Past the header's opening dashes, then past its closing ones.
  size_t close = text.find(kDashes, open + 5);
  size_t body = close == std::string::npos ? text.size() : close + 5;
  size_t end = text.find(kDashes, body);
  if (end == std::string::npos) end = text.size();
  // What precedes the body's first LF (the rest of the header line) goes.
  size_t lf = text.find(kLF, body);
  if (lf == std::string::npos || lf >= end) return {};
  return withoutLF(text.substr(lf + 1, end - lf - 1));
}

std::string PEM::makePem(int width, const char* separator, std::string text) {
  if (width <= 0 || separator == nullptr) return {};
  const std::string sep(separator);
  const size_t w = static_cast<size_t>(width);
  std::string out;
  out.reserve(text.size() + (text.size() / w + 2) * sep.size());
  for (size_t at = 0; at < text.size(); at += w) {
    out += sep;
    out.append(text, at, w);
  }
  out += sep;
  return out;
}

std::string PEM::saveCertString(std::string text) {
  int kind = checkPEM(text);
  if (kind == 20) return saveCertToRemoveCRLP(std::move(text));
  if (kind == 0) return text;
  return {};
}

std::string PEM::convertPem(int width, PEMType type, std::string text) {
  int kind = checkPEM(text);
  if (kind == 20) return saveCertToRemoveCRLP(std::move(text));
  if (kind != 0) return {};
  std::string header, footer;
  if (!armourLines(type, header, footer)) return {};
  std::string lines = makePem(width, "\n", std::move(text));
  if (lines.empty()) return {};
  return header + lines + footer;
}

size_t PEM::armourLength(int width, PEMType type, size_t count, size_t lineEndLength) {
  std::string header, footer;
  if (width <= 0 || !armourLines(type, header, footer)) return 0;
  const size_t text = crypto::text::base64_length(count);
  const size_t lines = (text + static_cast<size_t>(width) - 1) / static_cast<size_t>(width);
  return header.size() + text + (lines + 1) * lineEndLength + footer.size();
}

char* PEM::writeArmour(char* out, int width, PEMType type, std::span<const unsigned char> bytes,
                       std::string_view lineEnd) {
  std::string header, footer;
  if (width <= 0 || !armourLines(type, header, footer)) return out;
  const size_t w = static_cast<size_t>(width);
  auto put = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  put(header);
  // 3w bytes make exactly four lines of Base64: each step cuts its own
  // text into lines, and only the last step is short.
  std::string lines(crypto::text::base64_length(3 * w), '\0');
  for (size_t at = 0; at < bytes.size(); at += 3 * w) {
    const size_t n = std::min(3 * w, bytes.size() - at);
    const size_t chars = crypto::text::base64_length(n);
    crypto::text::base64_write(bytes.data() + at, n, lines.data());
    for (size_t line = 0; line < chars; line += w) {
      put(lineEnd);
      put(std::string_view(lines).substr(line, std::min(w, chars - line)));
    }
  }
  put(lineEnd);
  put(footer);
  return out;
}

}  // namespace morv::security::cert
