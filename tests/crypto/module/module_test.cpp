// Creation and release of the context, the state machine with its two gates,
// and error recording.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zrcrypt/cipher.h"
#include "zrcrypt/module.h"

namespace {

struct Ctx {
  CryptoCTX* p = nullptr;
  Ctx() { EXPECT_EQ(zr_crypt_int(&p), 0); }
  ~Ctx() {
    if (p != nullptr) ZRCrypt_Final(&p);
  }
  CryptoCTX* operator->() { return p; }
};

TEST(Creation, ReadyContextWithoutTests) {
  Ctx c;
  ASSERT_NE(c.p, nullptr);
  EXPECT_EQ(ZRCrypt_CurrentState(c.p), 1008);
  EXPECT_EQ(ZRCrypt_GetLastErrorCode(c.p), 0);
  EXPECT_EQ(c->modeFlag, 1);
  EXPECT_EQ(c->subContext, nullptr);
  EXPECT_EQ(c->keyLength, 0);
}

TEST(Creation, NullArguments) {
  EXPECT_EQ(zr_crypt_int(nullptr), 1002);
  EXPECT_EQ(ZRCrypt_CurrentState(nullptr), 1007);
  EXPECT_EQ(ZRCrypt_GetLastErrorCode(nullptr), -1);
  EXPECT_EQ(ZRCrypt_GetLastErrMessage(nullptr), nullptr);
  EXPECT_EQ(ZRCrypt_CheckState(nullptr), 1007);
  EXPECT_EQ(ZRCrypt_CheckMode(nullptr), 1007);
  EXPECT_EQ(ZRCrypt_SetErrReturn(nullptr, 5), 1007);
  EXPECT_EQ(ZRCrypt_SetErrStateReturn(nullptr, 5, 1009), 1007);
  EXPECT_EQ(ZRCrypt_Final(nullptr), 1007);
  CryptoCTX* none = nullptr;
  EXPECT_EQ(ZRCrypt_Final(&none), 1007);
}

TEST(Release, FinalNullsThePointerAndReleasesARunningHash) {
  CryptoCTX* p = nullptr;
  ASSERT_EQ(zr_crypt_int(&p), 0);
  ASSERT_EQ(ZRCrypt_Hash_Init(p, 104), 0);
  ASSERT_EQ(ZRCrypt_HMAC_Init(p, 604, reinterpret_cast<const unsigned char*>("key"), 3), 0);
  EXPECT_EQ(ZRCrypt_Final(&p), 0);  // the sanitizer build reports a leaked state
  EXPECT_EQ(p, nullptr);
  // A cipher operation left running: its schedule and chaining state go too.
  ASSERT_EQ(zr_crypt_int(&p), 0);
  unsigned char key[16] = {1}, iv[16] = {2};
  ASSERT_EQ(ZRCrypt_Cipher_Init(p, 303, 402, 1, key, 16, iv, 16), 0);
  ASSERT_NE(p->keySchedule, nullptr);
  EXPECT_EQ(ZRCrypt_Final(&p), 0);
  EXPECT_EQ(p, nullptr);
}

TEST(Errors, FixedMessageForEveryCode) {
  Ctx c;
  for (int code : {0, 1000, 1006, 2044, -1, 123456}) {
    c->lastError = code;
    c->state = 1009;
    memset(c->errorMessage, 0, sizeof c->errorMessage);
    char* m = ZRCrypt_GetLastErrMessage(c.p);
    ASSERT_EQ(m, c->errorMessage);
    EXPECT_STREQ(m, "No proper error message");
    EXPECT_EQ(m[strlen("No proper error message")], '\0');
    EXPECT_EQ(c->state, 1009) << "the call changed the state";
    EXPECT_STREQ(GetErrorMsgFromErrorCode(code), "No proper error message");
  }
  EXPECT_STREQ(get_msg_string(), "No proper error message");
  EXPECT_EQ(get_msg_code(), -1);
}

TEST(Errors, SetErrorCalls) {
  Ctx c;
  EXPECT_EQ(ZRCrypt_SetErrReturn(c.p, 1002), 1002);
  EXPECT_EQ(c->lastError, 1002);
  EXPECT_EQ(c->state, 1008);
  EXPECT_EQ(ZRCrypt_SetErrStateReturn(c.p, 1011, 1009), 1011);
  EXPECT_EQ(c->lastError, 1011);
  EXPECT_EQ(c->state, 1009);
}

// The state gate, driven by a gated operation (ZRCrypt_Hash_Init and
// ZRCrypt_HMAC_Init) from every state: answer, state after, error recorded.
struct GateCase {
  int state_before;
  int answer;
  int state_after;
  int last_error;  // -2: unchanged (a sentinel stays)
};

TEST(StateGate, GatedOperationsFromEveryState) {
  const GateCase cases[] = {
      {1008, 0, 1008, -2},     {1009, 0, 1008, -2},     {1005, 1006, 1017, 1006},
      {1016, 1006, 1017, 1006}, {1017, 1006, 1017, 1006}, {1001, 1006, 1001, 1006},
      {1004, 1006, 1004, 1006}, {1015, 1006, 1015, 1006}, {4242, 1006, 4242, 1006},
  };
  for (int op = 0; op < 2; op++) {
    for (const auto& t : cases) {
      Ctx c;
      c->state = t.state_before;
      c->lastError = 77;
      int r = op == 0 ? ZRCrypt_Hash_Init(c.p, 102)
                      : ZRCrypt_HMAC_Init(c.p, 602, reinterpret_cast<const unsigned char*>("k"), 1);
      SCOPED_TRACE("op " + std::to_string(op) + " from state " + std::to_string(t.state_before));
      EXPECT_EQ(r, t.answer);
      EXPECT_EQ(c->state, t.state_after);
      EXPECT_EQ(c->lastError, t.last_error == -2 ? 77 : t.last_error);
      EXPECT_EQ(c->subContext != nullptr, r == 0) << "a refused start left a state";
    }
  }
}

TEST(StateGate, DirectAnswers) {
  Ctx c;
  const std::pair<int, int> cases[] = {{1008, 0}, {1009, 0}, {1005, 1006}, {1016, 1006}, {1017, 1018}, {1001, 1006}};
  for (auto [state, answer] : cases) {
    c->state = state;
    c->lastError = 5;
    EXPECT_EQ(ZRCrypt_CheckState(c.p), answer) << state;
    // Only the "any other state" branch records its answer itself.
    EXPECT_EQ(c->lastError, state == 1001 ? 1006 : 5) << state;
  }
}

// 1016 -> next gated op 1006 and 1017 -> next gated op 1006 again (the DRBG is
// wiped) -> an ungated operation that succeeds brings back 1008.
TEST(StateGate, ShutdownAndRecoveryThroughAnUngatedOperation) {
  Ctx c;
  ASSERT_EQ(ZRCrypt_Hash_Init(c.p, 100), 0);
  c->state = 1016;
  EXPECT_EQ(ZRCrypt_Hash_Init(c.p, 100), 1006);
  EXPECT_EQ(c->state, 1017);
  EXPECT_EQ(ZRCrypt_Hash_Init(c.p, 100), 1006);
  EXPECT_EQ(c->state, 1017);
  EXPECT_EQ(c->lastError, 1006);
  // The hash started before still runs, and its update and final are not gated.
  const unsigned char d[3] = {'a', 'b', 'c'};
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, d, 3), 0);
  EXPECT_EQ(c->state, 1008);
  c->state = 1017;
  unsigned char out[64];
  int32_t n = 0;
  EXPECT_EQ(ZRCrypt_Hash_Final(c.p, out, &n), 0);
  EXPECT_EQ(c->state, 1008);
  EXPECT_EQ(n, 16);
  // Once an HMAC start was refused, algorithm holds 600: the hash calls no
  // longer drive the running MD5 (hash calls accept 100-106 only).
  ASSERT_EQ(ZRCrypt_Hash_Init(c.p, 100), 0);
  c->state = 1016;
  EXPECT_EQ(ZRCrypt_HMAC_Init(c.p, 600, nullptr, 0), 1006);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRCrypt_Hash_Update(c.p, d, 3), 1011);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hash update fail(1004)\n");
}

// Mode gate: with modeFlag other than 1 exactly these numbers are refused.
TEST(ModeGate, RefusedSetWhenTheFlagIsOff) {
  Ctx c;
  const int refused[] = {103, 104, 105, 106, 304, 305, 603, 604, 605, 606, 700, 800};
  const int passed[] = {0, 100, 101, 102, 107, 201, 301, 302, 303, 306, 307, 402, 500, 501, 600, 601, 602, 607, 701, 801};
  for (int flag : {0, 2, -1}) {
    c->modeFlag = flag;
    for (int a : refused) {
      c->algorithm = a;
      c->lastError = 0;
      EXPECT_EQ(ZRCrypt_CheckMode(c.p), 1003) << a;
      EXPECT_EQ(c->lastError, 1003);
    }
    for (int a : passed) {
      c->algorithm = a;
      EXPECT_EQ(ZRCrypt_CheckMode(c.p), 0) << a;
    }
  }
  c->modeFlag = 1;
  for (int a : refused) {
    c->algorithm = a;
    EXPECT_EQ(ZRCrypt_CheckMode(c.p), 0) << a;
  }
}

TEST(ModeGate, HashAndHmacStartsWithTheFlagOff) {
  Ctx c;
  c->modeFlag = 0;
  EXPECT_EQ(ZRCrypt_Hash_Init(c.p, 104), 1003);
  EXPECT_EQ(ZRCrypt_Hash_Init(c.p, 105), 1003);
  EXPECT_EQ(c->lastError, 1003);
  EXPECT_EQ(c->state, 1008);
  EXPECT_EQ(ZRCrypt_Hash_Init(c.p, 102), 0);
  EXPECT_EQ(ZRCrypt_HMAC_Init(c.p, 603, nullptr, 0), 1003);
  EXPECT_EQ(ZRCrypt_HMAC_Init(c.p, 601, nullptr, 0), 0);
}

// The self-testing creation runs the known-answer tests and reaches 1008
// (their failures are tested with the self tests).
TEST(SelfTestingCreation, ReachesTheReadyState) {
  CryptoCTX* p = nullptr;
  ASSERT_EQ(ZRCrypt_Init(&p), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->state, 1008);
  EXPECT_EQ(p->modeFlag, 1);
  EXPECT_EQ(p->lastError, 0);
  EXPECT_EQ(ZRCrypt_Final(&p), 0);
  EXPECT_EQ(ZRCrypt_InitWithFilePath(nullptr, "."), 1002);
}

}  // namespace
