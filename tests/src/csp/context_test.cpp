// The one crypto context and its use count.
#include "csp_test_util.h"

namespace {

TEST(CspContext, InitialisationsAndReleases) {
  // Start from no context.
  ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  ASSERT_EQ(BVAPI_CSP_Release(), 0u);
  ASSERT_EQ(s_pCryptoCTX, nullptr);
  EXPECT_EQ(g_iInitCount, 0);

  // InitNoCfgPath sets the count to 1 whatever it was: one release ends it.
  ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  CryptoCTX* first = BVAPI_CSP_GetCtx();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(BVAPI_CSP_InitNoCfgPath(), 0u);
  EXPECT_EQ(BVAPI_CSP_GetCtx(), first);
  EXPECT_EQ(g_iInitCount, 1);
  EXPECT_EQ(BVAPI_CSP_Release(), 0u);
  EXPECT_EQ(BVAPI_CSP_GetCtx(), nullptr);

  // Init (with the self tests) counts: two inits, one release keeps it.
  ASSERT_EQ(BVAPI_CSP_Init(), 0u);
  ASSERT_EQ(BVAPI_CSP_Init(), 0u);
  EXPECT_EQ(g_iInitCount, 2);
  EXPECT_EQ(BVAPI_CSP_Release(), 0u);
  EXPECT_NE(BVAPI_CSP_GetCtx(), nullptr);
  EXPECT_EQ(g_iInitCount, 1);
  csp_test::Owned r;
  EXPECT_EQ(BVAPI_CSP_GenRandom(8, &r), 0u);
  EXPECT_EQ(BVAPI_CSP_Release(), 0u);
  EXPECT_EQ(BVAPI_CSP_GetCtx(), nullptr);
  EXPECT_EQ(BVAPI_CSP_Release(), 0u);  // nothing left to release
  EXPECT_EQ(g_iInitCount, 0);

  ASSERT_EQ(BVAPI_CSP_InitWithCfgPath("."), 0u);
  EXPECT_EQ(g_iInitCount, 1);
  EXPECT_EQ(BVAPI_CSP_Release(), 0u);
  EXPECT_EQ(BVAPI_CSP_GetCtx(), nullptr);
}

TEST(CspContext, FlagWords) {
  EXPECT_EQ(BVAPI_CSP_EnableFlag(0x10, 0x03), 0x13u);
  EXPECT_EQ(BVAPI_CSP_DisableFlag(0x13, 0x12), 0x01u);
  EXPECT_EQ(BVAPI_CSP_IsFlag(0x13, 0x06), 0x02u);
}

TEST(CspContext, BlockAndOutputSizes) {
  struct Case {
    int number, size;
  } cases[] = {{301, 8},   {302, 8},   {306, 8},   {303, 16},  {304, 16}, {305, 16}, {307, -1}, {100, 16},
               {600, 16},  {101, 20},  {102, 20},  {601, 20},  {602, 20}, {103, 28}, {603, 28}, {104, 32},
               {604, 32},  {105, 48},  {605, 48},  {106, 64},  {606, 64}, {107, -1}, {607, -1}, {0, -1}};
  for (const auto& c : cases) EXPECT_EQ(BVAPI_CSP_GetBlockSize(c.number), c.size) << c.number;
}

}  // namespace
