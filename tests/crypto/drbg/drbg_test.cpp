// Hash_DRBG: the construction against an independent implementation of
// NIST SP 800-90A section 10.1.1 (SHA-256), the request of the numbered
// interface, its failure paths, and the entropy sources.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drbg/internal.h"
#include "hex.h"
#include "process.h"
#include "zrcrypt/drbg.h"
#include "zrcrypt/module.h"

namespace {

using morv_test::Bytes;
using morv_test::to_hex;

// SP 800-90A Hash_DRBG with SHA-256 (seedlen 440 bits), written from the
// standard's text: reads test cases, prints the returned bits and the final
// V, C and reseed counter of each. Each line names the step of SP 800-90A
// (Rev. 1) it carries out; section 10.1 table 2 gives seedlen = 440 bits for
// SHA-256, 10.3.1 defines Hash_df, 10.1.1.2 to 10.1.1.4 the three processes,
// and 9.3.1 step 7 the order of a request with prediction resistance.
const char* kReferenceDrbg = R"PY(
import sys, hashlib
SEEDLEN = 55                                   # 10.1 table 2: seedlen 440 bits
def H(b): return hashlib.sha256(b).digest()
def hash_df(data, nbytes):                     # 10.3.1 Hash_df(input_string, no_of_bits_to_return)
    out = b''; counter = 1                     # 10.3.1 steps 1, 3: temp = Null, counter = 0x01
    while len(out) < nbytes:                   # 10.3.1 step 4: len = ceil(bits / outlen) rounds
        out += H(bytes([counter]) + (nbytes * 8).to_bytes(4, 'big') + data)
                                               # 4.1: Hash(counter || no_of_bits as 32 bits || input)
        counter += 1                           # 4.2
    return out[:nbytes]                        # 10.3.1 step 5: leftmost bits
def add(*xs):                                  # "+" of 10.1.1.4: sum mod 2^seedlen
    return (sum(int.from_bytes(x, 'big') for x in xs) % (1 << (8 * SEEDLEN))).to_bytes(SEEDLEN, 'big')
class Drbg:
    def __init__(s, entropy, nonce, pers):     # 10.1.1.2 instantiate
        s.V = hash_df(entropy + nonce + pers, SEEDLEN)  # steps 1-3: seed_material, seed, V = seed
        s.C = hash_df(b'\x00' + s.V, SEEDLEN)  # step 4: C = Hash_df(0x00 || V)
        s.counter = 1                          # step 5
    def reseed(s, entropy, addin):             # 10.1.1.3 reseed
        s.V = hash_df(b'\x01' + s.V + entropy + addin, SEEDLEN)  # steps 1-3
        s.C = hash_df(b'\x00' + s.V, SEEDLEN)  # step 4
        s.counter = 1                          # step 5
    def generate(s, n, addin):                 # 10.1.1.4 generate (step 1, the reseed interval, is never reached here)
        if addin:                              # step 2: additional input not Null
            w = H(b'\x02' + s.V + addin)       # 2.1
            s.V = add(s.V, w)                  # 2.2
        data = s.V; out = b''                  # step 3 Hashgen: steps 2, 3 data = V, W = Null
        while len(out) < n:                    # Hashgen step 4, m = ceil(bits / outlen)
            out += H(data)                     # 4.1, 4.2
            data = add(data, b'\x01')          # 4.3 data = (data + 1) mod 2^seedlen
        hh = H(b'\x03' + s.V)                  # step 4
        s.V = add(s.V, hh, s.C, s.counter.to_bytes(4, 'big'))  # step 5: V + H + C + reseed_counter
        s.counter += 1                         # step 6
        return out[:n]                         # Hashgen step 5: leftmost bits
for line in sys.stdin:
    f = line.split()
    if not f: continue
    b = [bytes.fromhex(x) if x != '-' else b'' for x in f[2:]]
    n = int(f[1])
    if f[0] == 'nopr':
        ent, nonce, pers, a1, ent_r, a_r, a2 = b
        d = Drbg(ent, nonce, pers)
        d.generate(n, a1)
        d.reseed(ent_r, a_r)
        out = d.generate(n, a2)
    else:                                      # 9.3.1 step 7: with prediction resistance each
        ent, nonce, pers, ent1, a1, ent2, a2 = b   # request reseeds with fresh entropy and the
        d = Drbg(ent, nonce, pers)             # additional input (7.1), then generates with
        d.reseed(ent1, a1); d.generate(n, b'') # additional input Null (7.3)
        d.reseed(ent2, a2); out = d.generate(n, b'')
    print(out.hex(), d.V.hex(), d.C.hex(), d.counter)
)PY";

Bytes random_bytes(std::mt19937_64& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

std::string hex_or_dash(const Bytes& b) { return b.empty() ? "-" : to_hex(b); }

const unsigned char* ptr(const Bytes& b) { return b.empty() ? nullptr : b.data(); }
int32_t len(const Bytes& b) { return static_cast<int32_t>(b.size()); }

TEST(HashDrbg, AgreesWithIndependentImplementation) {
  std::mt19937_64 rng(90);
  std::ostringstream cases;
  std::vector<std::string> ours;
  // The shapes of the CAVP Hash_DRBG SHA-256 groups: 32-byte entropy, 16-byte
  // nonce, personalisation and additional inputs empty or 32 bytes, with and
  // without prediction resistance, 128 returned bytes; plus odd lengths.
  for (int i = 0; i < 40; ++i) {
    bool pr = i % 2 == 1;
    size_t pers_len = (i / 2) % 2 ? 32 : 0;
    size_t add_len = (i / 4) % 2 ? 32 : 0;
    if (i >= 32) {
      pers_len = rng() % 90;
      add_len = rng() % 90;
    }
    int32_t n = i >= 32 ? static_cast<int32_t>(1 + rng() % 300) : 128;
    Bytes ent = random_bytes(rng, i >= 32 ? 20 + rng() % 900 : 32), nonce = random_bytes(rng, 16),
          pers = random_bytes(rng, pers_len), e1 = random_bytes(rng, 32), a1 = random_bytes(rng, add_len),
          e2 = random_bytes(rng, 32), a2 = random_bytes(rng, add_len);
    ASSERT_EQ(ZRDrbg_hash_SelfTestinit(ZR_ALG_SHA256), 0);
    ZRDrbg_hash_setPredictionResistance(pr ? 1 : 0);
    ASSERT_EQ(ZRDrbg_hash_seeding(ent.data(), len(ent), nonce.data(), len(nonce), ptr(pers), len(pers)), 0);
    EXPECT_EQ(crypto::drbg::state().reseedCounter, 1);
    std::vector<unsigned char> out(static_cast<size_t>(n));
    if (!pr) {
      // generate(add1), reseed(entropy, add), generate(add2)
      ASSERT_EQ(ZRDrbg_hash_genRandomBit(out.data(), n, ptr(a1), len(a1)), 0);
      EXPECT_EQ(crypto::drbg::state().reseedCounter, 2);
      ASSERT_EQ(ZRDrbg_hash_reseed(e1.data(), len(e1), ptr(e2), len(e2)), 0);
      EXPECT_EQ(crypto::drbg::state().reseedCounter, 1);
      ASSERT_EQ(ZRDrbg_hash_genRandomBit(out.data(), n, ptr(a2), len(a2)), 0);
      cases << "nopr " << n << " " << to_hex(ent) << " " << to_hex(nonce) << " " << hex_or_dash(pers)
            << " " << hex_or_dash(a1) << " " << to_hex(e1) << " " << hex_or_dash(e2) << " "
            << hex_or_dash(a2) << "\n";
    } else {
      ASSERT_EQ(ZRDrbg_hash_reseed(e1.data(), len(e1), ptr(a1), len(a1)), 0);
      ASSERT_EQ(ZRDrbg_hash_genRandomBit(out.data(), n, nullptr, 0), 0);
      ASSERT_EQ(ZRDrbg_hash_reseed(e2.data(), len(e2), ptr(a2), len(a2)), 0);
      ASSERT_EQ(ZRDrbg_hash_genRandomBit(out.data(), n, nullptr, 0), 0);
      cases << "pr " << n << " " << to_hex(ent) << " " << to_hex(nonce) << " " << hex_or_dash(pers)
            << " " << to_hex(e1) << " " << hex_or_dash(a1) << " " << to_hex(e2) << " "
            << hex_or_dash(a2) << "\n";
    }
    const InternalState& st = crypto::drbg::state();
    ours.push_back(to_hex(out.data(), out.size()) + " " + to_hex(st.V, 55) + " " + to_hex(st.C, 55) +
                   " " + std::to_string(st.reseedCounter));
  }
  ZRDrbg_hash_release();
  std::string expected = morv_test::python3(kReferenceDrbg, {}, cases.str());
  std::istringstream lines(expected);
  std::string line;
  size_t i = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(i, ours.size());
    EXPECT_EQ(ours[i], line) << "case " << i;
    ++i;
  }
  EXPECT_EQ(i, ours.size());
}

TEST(HashDrbg, ParametersAndRefusals) {
  EXPECT_EQ(ZRDrbg_hash_init(ZR_ALG_SHA1, nullptr, 0), ZRDRBG_ERR_HASH);
  InternalState zero{};
  EXPECT_EQ(std::memcmp(&crypto::drbg::state(), &zero, sizeof zero), 0);
  struct P {
    int32_t hash, seed, blocks, out;
  };
  for (P p : {P{101, 55, 3, 20}, P{103, 55, 2, 28}, P{104, 55, 2, 32}, P{105, 111, 3, 48},
              P{106, 111, 2, 64}}) {
    ASSERT_EQ(ZRDrbg_hash_SelfTestinit(p.hash), 0);
    const InternalState& st = crypto::drbg::state();
    EXPECT_EQ(st.seedLength, p.seed);
    EXPECT_EQ(st.blockCount, p.blocks);
    EXPECT_EQ(st.outputLength, p.out);
    EXPECT_EQ(st.entropyLength, 888);
  }
  EXPECT_EQ(ZRDrbg_hash_setAdministrativeInfo(100), ZRDRBG_ERR_HASH);
  ZRDrbg_hash_release();
  unsigned char out[4];
  EXPECT_NE(ZRDrbg_hash_genRandomBit(out, 4, nullptr, 0), 0);  // not instantiated
}

// Random-device sources for the failure paths.
int failing_source(unsigned char*, size_t) { return -1; }
int pattern_source(unsigned char* buf, size_t n) {
  for (size_t i = 0; i < n; ++i) buf[i] = static_cast<unsigned char>(0xA5 ^ i);
  return 0;
}

class DrbgInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    ZRDrbg_hash_release();
    ASSERT_EQ(zr_crypt_int(&m_ctx), 0);
  }
  void TearDown() override {
    crypto::drbg::set_random_source(nullptr);
    if (m_ctx) ZRCrypt_Final(&m_ctx);
  }
  CryptoCTX* m_ctx = nullptr;
};

TEST_F(DrbgInterface, RequestGivesDistinctBlocks) {
  unsigned char out[100];
  std::memset(out, 0, sizeof out);
  ASSERT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, out, 100), 0);
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY);
  EXPECT_EQ(ZRDrbg_hash_IsNotFirst(), 1);
  EXPECT_EQ(crypto::drbg::state().predictionResistance, 1);
  EXPECT_EQ(crypto::drbg::state().hashNumber, ZR_ALG_SHA256);
  std::set<std::string> blocks;
  for (int i = 0; i < 3; ++i) blocks.insert(to_hex(out + 32 * i, 32));
  EXPECT_EQ(blocks.size(), 3u);
  unsigned char again[100];
  ASSERT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, again, 100), 0);
  EXPECT_NE(std::memcmp(out, again, 100), 0);
}

TEST_F(DrbgInterface, ShortRequestsNeverTripTheContinuousTest) {
  // One-byte outputs repeat by chance one time in 256; the continuous test
  // compares the generator's internal blocks, so none of these fails.
  for (int i = 0; i < 600; ++i) {
    unsigned char b;
    ASSERT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, &b, 1), 0) << i;
  }
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY);
}

TEST_F(DrbgInterface, RefusalsAndFinal) {
  unsigned char out[8];
  EXPECT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, out, 0), ZR_ERR_ARGUMENT);
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY_AFTER_ERROR);
  EXPECT_EQ(ZRCrypt_GetLastErrorCode(m_ctx), ZR_ERR_ARGUMENT);
  EXPECT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, nullptr, 8), ZR_ERR_ARGUMENT);
  EXPECT_EQ(ZRCrypt_DRBG_GenRandom(nullptr, out, 8), ZR_ERR_NULL_CONTEXT);
  EXPECT_EQ(ZRCrypt_RandomOverlapTest(m_ctx, out, 8), ZR_ERR_STATE);  // state is not 1015
  EXPECT_EQ(ZRCrypt_RandomOverlapTest(nullptr, out, 8), ZR_ERR_NULL_CONTEXT);
  // The mode gate judges the number left in algorithm.
  m_ctx->modeFlag = 0;
  m_ctx->algorithm = ZR_ALG_SHA256;
  EXPECT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, out, 8), ZR_ERR_MODE_REFUSED);
  m_ctx->algorithm = ZR_ALG_SHA1;
  EXPECT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, out, 8), 0);
  m_ctx->modeFlag = 1;
  // A refused state is recorded as 1006.
  m_ctx->state = ZR_STATE_SELFTEST;
  EXPECT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, out, 8), ZR_ERR_STATE);
  EXPECT_EQ(ZRCrypt_GetLastErrorCode(m_ctx), ZR_ERR_STATE);
  m_ctx->state = ZR_STATE_READY;
  // After the module's Final the generator starts afresh.
  ASSERT_EQ(ZRDrbg_hash_IsNotFirst(), 1);
  ASSERT_EQ(ZRCrypt_Final(&m_ctx), 0);
  EXPECT_EQ(ZRDrbg_hash_IsNotFirst(), 0);
  InternalState zero{};
  EXPECT_EQ(std::memcmp(&crypto::drbg::state(), &zero, sizeof zero), 0);
  EXPECT_EQ(_ZRCrypt_DRBG_GenRandom(out, 8), 0);
  EXPECT_EQ(ZRDrbg_hash_IsNotFirst(), 1);
}

TEST_F(DrbgInterface, FailedRandomDeviceIsAnError) {
  // Not instantiated: the instantiation fails (1027) and leaves the state wiped.
  crypto::drbg::set_random_source(failing_source);
  unsigned char out[16];
  EXPECT_EQ(_ZRCrypt_DRBG_GenRandom(out, 16), ZR_ERR_DRBG_INSTANTIATE);
  EXPECT_EQ(ZRDrbg_hash_IsNotFirst(), 0);
  EXPECT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, out, 16), ZR_ERR_DRBG_INSTANTIATE);
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY_AFTER_ERROR);
  // Instantiated: the reseed's entropy fails, so the request does (1028).
  crypto::drbg::set_random_source(nullptr);
  ASSERT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, out, 16), 0);
  crypto::drbg::set_random_source(failing_source);
  EXPECT_EQ(ZRCrypt_DRBG_GenRandom(m_ctx, out, 16), ZR_ERR_DRBG_GENERATE);
  EXPECT_EQ(ZRCrypt_GetLastErrorCode(m_ctx), ZR_ERR_DRBG_GENERATE);
  EXPECT_EQ(ZRCrypt_CurrentState(m_ctx), ZR_STATE_READY_AFTER_ERROR);
  unsigned char nonce[16];
  EXPECT_EQ(ZRDrbg_entropy_getNonce(nonce, 16), ZRDRBG_ERR_DEVICE);
  std::vector<unsigned char> ent(888);
  EXPECT_EQ(ZRDrbg_entropy_getEntropy(ent.data(), 888), ZRDRBG_ERR_DEVICE);
}

TEST_F(DrbgInterface, EntropyLayout) {
  std::vector<unsigned char> buf(888, 0);
  EXPECT_EQ(ZRDrbg_entropy_getEntropy(buf.data(), 149), ZRDRBG_ERR_ARGUMENT);
  EXPECT_EQ(ZRDrbg_entropy_getEntropy(nullptr, 888), ZRDRBG_ERR_ARGUMENT);
  crypto::drbg::set_random_source(pattern_source);
  ASSERT_EQ(ZRDrbg_entropy_getEntropy(buf.data(), 888), 0);
  for (size_t i = 20; i < 760; ++i) {
    ASSERT_EQ(buf[i], static_cast<unsigned char>(0xA5 ^ (i - 20))) << i;
  }
  // Process id at 12..15, little-endian.
  uint32_t pid = buf[12] | buf[13] << 8 | buf[14] << 16 | static_cast<uint32_t>(buf[15]) << 24;
  EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));
  unsigned char os[84];
  int32_t n = ZRDrbg_entropy_getOsStatusEntropy(os);
  EXPECT_GT(n, 0);
  EXPECT_EQ(std::memcmp(buf.data() + 888 - 84, os, 84), 0);
  EXPECT_EQ(ZRDrbg_entropy_getNonce(buf.data(), 1049), ZRDRBG_ERR_ARGUMENT);
  EXPECT_EQ(ZRDrbg_entropy_getNonce(buf.data(), 0), ZRDRBG_ERR_ARGUMENT);
  EXPECT_EQ(ZRDrbg_entropy_getClockEntropy(nullptr), ZRDRBG_ERR_ARGUMENT);
  EXPECT_EQ(ZRDrbg_entropy_getProcessIdEntropy(nullptr), ZRDRBG_ERR_ARGUMENT);
  EXPECT_EQ(ZRDrbg_entropy_getThreadIdEntropy(nullptr), ZRDRBG_ERR_ARGUMENT);
}

TEST(DrbgSupport, BuffersAndHashDf) {
  unsigned char be[4];
  ZRDrbg_util_convertIntToBin(be, 0x01020304);
  EXPECT_EQ(to_hex(be, 4), "01020304");
  unsigned char* buf = nullptr;
  int32_t blen = 0;
  const unsigned char a[3] = {1, 2, 3};
  EXPECT_EQ(ZRDrbg_util_addInput(&buf, &blen, a, 0), ZRDRBG_ERR_EMPTY_INPUT);
  ASSERT_EQ(ZRDrbg_util_addInput(&buf, &blen, a, 3), 0);
  ASSERT_EQ(ZRDrbg_util_addInput(&buf, &blen, a, 2), 0);
  ASSERT_EQ(blen, 5);
  EXPECT_EQ(to_hex(buf, 5), "0102030102");
  EXPECT_EQ(ZRDrbg_util_zerorizeMemory(buf, blen), 0);
  EXPECT_EQ(ZRDrbg_util_zerorizeMemory(nullptr, 4), ZRDRBG_ERR_EMPTY_RELEASE);
  // hashDf: counter byte first, incremented before each hash.
  ASSERT_EQ(ZRDrbg_hash_SelfTestinit(ZR_ALG_SHA256), 0);
  unsigned char in[6] = {0, 0, 0, 0x01, 0xb8, 'x'};
  unsigned char out[55];
  ASSERT_EQ(ZRDrbg_hash_hashDf(out, 55, in, 6), 0);
  std::string want = morv_test::python3(
      "import hashlib\n"
      "d=b''.join(hashlib.sha256(bytes([i,0,0,1,0xb8])+b'x').digest() for i in (1,2))\n"
      "print(d[:55].hex())");
  EXPECT_EQ(to_hex(out, 55) + "\n", want);
  ZRDrbg_hash_release();
}

TEST(DrbgSupport, CallProcessLeavesSignalHandlersAlone) {
  struct sigaction before_chld {}, before_cont{}, after_chld{}, after_cont{};
  sigaction(SIGCHLD, nullptr, &before_chld);
  sigaction(SIGCONT, nullptr, &before_cont);
  char arg0[] = "echo", arg1[] = "hello";
  char* argv[] = {arg0, arg1, nullptr};
  char out[64];
  EXPECT_EQ(CallProcess("/bin/echo", argv, out, sizeof out), 0);
  EXPECT_STREQ(out, "hello\n");
  char small[4];
  EXPECT_EQ(CallProcess("/bin/echo", argv, small, sizeof small), 0);
  EXPECT_STREQ(small, "he");  // at most size - 2 characters
  char f0[] = "false";
  char* fargv[] = {f0, nullptr};
  EXPECT_EQ(CallProcess("/bin/false", fargv, out, sizeof out), 1);
  EXPECT_EQ(CallProcess("/nonexistent/program", argv, out, sizeof out), -4);
  EXPECT_EQ(CallProcess(nullptr, argv, out, sizeof out), -1);
  EXPECT_EQ(CallProcess("/bin/echo", argv, out, 0), -1);
  sigaction(SIGCHLD, nullptr, &after_chld);
  sigaction(SIGCONT, nullptr, &after_cont);
  EXPECT_EQ(before_chld.sa_handler, after_chld.sa_handler);
  EXPECT_EQ(before_cont.sa_handler, after_cont.sa_handler);
  unsigned char digest[64];
  std::memset(digest, 0, sizeof digest);
  EXPECT_EQ(ZRDrbg_entropy_getNetworkStatusEntropy(digest), 0);
  bool any = false;
  for (unsigned char c : digest) any = any || c != 0;
  EXPECT_TRUE(any);
}

}  // namespace
