#include "PluginManagerVZ.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "bvapi/csp.h"

CPluginManagerVZ::CPluginManagerVZ() : m_pRetValue(nullptr), m_pCryptoUtil(nullptr) {
  initCryptoModule();
  m_pCryptoUtil = new CCryptoUtilVZ();
}

CPluginManagerVZ::~CPluginManagerVZ() {
  delete[] m_pRetValue;
  m_pRetValue = nullptr;
  m_pCertPair.reset();
  m_pSelectedCertInfo.reset();
  m_pCertInfoList.reset();
  delete m_pCryptoUtil;
}

char* CPluginManagerVZ::getAllocRetValue(int n) {
  delete[] m_pRetValue;
  m_pRetValue = nullptr;
  if (n <= 0) return nullptr;
  m_pRetValue = new char[static_cast<size_t>(n)]();
  return m_pRetValue;
}

int CPluginManagerVZ::replyBufferSize(size_t length) {
  if (length >= static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(length) + 1;
}

bool CPluginManagerVZ::initCryptoModule() { return BVAPI_CSP_InitNoCfgPath() == 0; }

bool CPluginManagerVZ::isExistCert(std::string certID) {
  if (!m_pCertPair) return false;
  return m_pCertPair->isExistCertID(std::move(certID));
}

void CPluginManagerVZ::initCertificateList() {
  if (m_pCertInfoList && !m_pCertInfoList->empty()) {
    m_pCertInfoList->clear();
    m_pCertInfoList.reset();
  }
}

char* CPluginManagerVZ::handOut(const Json::Value& reply) {
  std::string text = styledText(reply);
  const int n = replyBufferSize(text.size());
  if (n == 0) return getAllocRetValue(0);
  char* buffer = getAllocRetValue(n);
  if (buffer != nullptr) std::memcpy(buffer, text.c_str(), static_cast<size_t>(n));
  return buffer;
}

char* CPluginManagerVZ::handOutMember(const char* member, size_t length, const std::function<void(char*)>& write) {
  Json::Value frame(Json::objectValue);
  frame[member] = "";
  const std::string text = styledText(frame);
  // The writer's own text around the empty value, whose two quotes are the
  // last in it: the value goes between them.
  const size_t quotes = text.rfind("\"\"");
  if (quotes == std::string::npos) return getAllocRetValue(0);
  const size_t head = quotes + 1;
  // The sum saturates: a value near SIZE_MAX gets no size either.
  const size_t total = length <= SIZE_MAX - text.size() ? text.size() + length : SIZE_MAX;
  const int n = replyBufferSize(total);
  if (n == 0) return getAllocRetValue(0);
  char* buffer = getAllocRetValue(n);
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, text.data(), head);
  write(buffer + head);
  std::memcpy(buffer + head + length, text.data() + head, text.size() - head);
  return buffer;
}

char* CPluginManagerVZ::errorReply(const char* code, const char* message) {
  Json::Value reply(Json::objectValue);
  reply["ERROR_CODE"] = code;
  reply["ERROR_MESSAGE"] = message;
  return handOut(reply);
}

// jsoncpp marks StyledWriter deprecated; it is the writer the core's replies
// are defined by.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string styledText(const Json::Value& value) {
  Json::StyledWriter writer;
  return writer.write(value);
}
#pragma GCC diagnostic pop
