// The core's state object: one instance, the reply buffer, the writer's form
// of replies, the error replies, the identifier check and the current list.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "PluginManagerVZ.h"

namespace {

CPluginManagerVZ* state() { return TemplateSingleton<CPluginManagerVZ>::getInstance(); }

TEST(PluginManager, OneInstance) {
  CPluginManagerVZ* first = state();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(state(), first);
  EXPECT_NE(first->m_pCryptoUtil, nullptr);
  EXPECT_TRUE(first->initCryptoModule());
}

TEST(PluginManager, ReplyBufferSizes) {
  CPluginManagerVZ* pm = state();
  char* five = pm->getAllocRetValue(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(pm->m_pRetValue, five);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(five[i], 0);
  EXPECT_EQ(pm->getAllocRetValue(0), nullptr);
  EXPECT_EQ(pm->m_pRetValue, nullptr);
  ASSERT_NE(pm->getAllocRetValue(3), nullptr);
  EXPECT_EQ(pm->getAllocRetValue(-4), nullptr);
  EXPECT_EQ(pm->m_pRetValue, nullptr);
}

// A reply text and its NUL must fit getAllocRetValue's int: a text of
// INT_MAX characters or more gets no size (its command answers null) rather
// than one wrapped to a negative or a small number.
TEST(PluginManager, ReplySizeIsTheTextAndItsNulWithinAnInt) {
  struct Case {
    size_t length;
    int size;
  };
  const Case cases[] = {
      {0, 1},
      {63, 64},
      {size_t{INT_MAX} - 1, INT_MAX},
      {size_t{INT_MAX}, 0},
      {size_t{UINT32_MAX}, 0},
      {(size_t{1} << 32) + 3, 0},
      {SIZE_MAX, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CPluginManagerVZ::replyBufferSize(c.length), c.size) << c.length;
}

TEST(PluginManager, RepliesAreTheStyledWritersText) {
  CPluginManagerVZ* pm = state();
  Json::Value reply(Json::objectValue);
  reply["selectCertificate"] = "true";
  reply["certID"] = "abc@example";
  char* text = pm->handOut(reply);
  ASSERT_NE(text, nullptr);
  const char* want = "{\n   \"certID\" : \"abc@example\",\n   \"selectCertificate\" : \"true\"\n}\n";
  EXPECT_STREQ(text, want);
  EXPECT_EQ(pm->m_pRetValue, text);

  // A list keyed by positions: "10" and "11" sort before "2".
  Json::Value list(Json::objectValue);
  for (int i = 1; i <= 12; ++i) {
    Json::Value entry(Json::objectValue);
    entry["index"] = std::to_string(i);
    list[std::to_string(i)] = entry;
  }
  list["size"] = "12";
  std::string second = pm->handOut(list);
  std::vector<size_t> at;
  for (const char* key : {"\"1\"", "\"10\"", "\"11\"", "\"12\"", "\"2\"", "\"9\"", "\"size\""})
    at.push_back(second.find(std::string("\n   ") + key + " : "));
  for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i;
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i;
  EXPECT_EQ(std::strlen(pm->m_pRetValue), second.size());
}

TEST(PluginManager, ErrorReplies) {
  CPluginManagerVZ* pm = state();
  std::string wrong = pm->errorReply(CPluginManagerVZ::kWrongPasswordCode, CPluginManagerVZ::kWrongPasswordMessage);
  EXPECT_EQ(wrong,
            "{\n   \"ERROR_CODE\" : \"338821120\",\n   \"ERROR_MESSAGE\" : \"The certificate password is not "
            "correct.\\nCertificate password is case-sensitive.\\nCheck the <Caps Lock> key and re-enter "
            "certificate password.\"\n}\n");
  std::string none = pm->errorReply(CPluginManagerVZ::kNoCertificateCode, CPluginManagerVZ::kNoCertificateMessage);
  EXPECT_EQ(none,
            "{\n   \"ERROR_CODE\" : \"357236736\",\n   \"ERROR_MESSAGE\" : \"There is no certificate in selected "
            "media.\"\n}\n");
}

TEST(PluginManager, IdentifierCheck) {
  CPluginManagerVZ* pm = state();
  pm->m_pCertPair.reset();
  EXPECT_FALSE(pm->isExistCert("A"));
  EXPECT_FALSE(pm->isExistCert(""));
  auto pair = std::make_shared<CCertPairVZ>();
  EXPECT_FALSE(pair->setID(""));
  pm->m_pCertPair = pair;
  EXPECT_FALSE(pm->isExistCert(""));
  ASSERT_TRUE(pair->setID("A"));
  EXPECT_TRUE(pm->isExistCert("A"));
  auto next = std::make_shared<CCertPairVZ>();
  ASSERT_TRUE(next->setID("B"));
  pm->m_pCertPair = next;
  EXPECT_FALSE(pm->isExistCert("A"));
  EXPECT_TRUE(pm->isExistCert("B"));
  EXPECT_FALSE(pm->isExistCert("b"));
  EXPECT_FALSE(pm->isExistCert("B "));
  EXPECT_FALSE(pm->isExistCert(std::string("B\0", 2)));
  pm->m_pCertPair.reset();
}

TEST(PluginManager, InitCertificateList) {
  using morv::security::cert::CertInfo;
  CPluginManagerVZ* pm = state();
  pm->m_pCertInfoList.reset();
  pm->initCertificateList();
  EXPECT_EQ(pm->m_pCertInfoList, nullptr);
  auto empty = std::make_shared<std::deque<CertInfo>>();
  pm->m_pCertInfoList = empty;
  pm->initCertificateList();
  EXPECT_EQ(pm->m_pCertInfoList, empty);
  auto three = std::make_shared<std::deque<CertInfo>>(3);
  pm->m_pCertInfoList = three;
  pm->initCertificateList();
  EXPECT_EQ(pm->m_pCertInfoList, nullptr);
  EXPECT_TRUE(three->empty());
}

}  // namespace
