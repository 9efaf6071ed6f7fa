// Shared helpers of the revocation-list tests: the fixtures' lists and
// certificates as bytes and decoded values.
#ifndef MORV_TESTS_SRC_CRL_CRL_COMMON_H
#define MORV_TESTS_SRC_CRL_CRL_COMMON_H

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "bvapi/bin.h"
#include "bvapi/crl.h"
#include "bvapi/csp.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace crl_test {

inline std::vector<unsigned char> bytes(const std::string& relative) {
  return morv_test::read_file(morv_test::fixtures::path(relative));
}

inline const Json::Value& crls() { return morv_test::fixtures::manifest()["crls"]; }

inline std::vector<unsigned char> crl_der(const std::string& name) { return bytes(crls()[name]["der"].asString()); }

inline std::vector<unsigned char> cert_der(const std::string& id) {
  return morv_test::read_file(morv_test::fixtures::certificate(id).der);
}

// "2026-01-01T00:00:00Z" as seconds since 1970.
inline int64_t seconds(const std::string& iso) {
  std::tm tm{};
  strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return static_cast<int64_t>(timegm(&tm));
}

// The local display text of a UTC time with the seconds replaced.
inline std::string local_text(const std::string& iso, const char* seconds_text) {
  std::time_t t = static_cast<std::time_t>(seconds(iso));
  std::tm tm{};
  localtime_r(&t, &tm);
  char area[64];
  std::strftime(area, sizeof area, "%Y-%m-%d %H:%M:", &tm);
  return std::string(area) + seconds_text;
}

inline _UString view(std::vector<unsigned char>& v) { return _UString{static_cast<int32_t>(v.size()), v.data()}; }

// Holds the crypto context and one ASN context for a test.
class CrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
    ASSERT_EQ(ASN_Init(&m_context), 0u);
  }
  void TearDown() override {
    for (auto* c : m_crls) ASN_freePDU(79, c);
    for (auto* c : m_certs) ASN_freePDU(75, c);
    ASN_Release(&m_context);
  }
  CertificateList* crl(const std::string& name) {
    auto der = crl_der(name);
    CertificateList* out = nullptr;
    EXPECT_EQ(ASN_Crl_GetAsnCrl(m_context, der.data(), static_cast<int32_t>(der.size()), &out), 0u) << name;
    if (out != nullptr) m_crls.push_back(out);
    return out;
  }
  Certificate* cert(const std::vector<unsigned char>& der) {
    Certificate* out = nullptr;
    EXPECT_EQ(ASN_Cert_GetAsnCert(m_context, der.data(), static_cast<int32_t>(der.size()), &out), 0u);
    if (out != nullptr) m_certs.push_back(out);
    return out;
  }
  AsnContext* m_context = nullptr;
  std::vector<CertificateList*> m_crls;
  std::vector<Certificate*> m_certs;
};

}  // namespace crl_test

#endif
