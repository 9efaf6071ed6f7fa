// Symmetric encryption through the facade: sizes, padding, round trips and
// agreement with openssl (AES, 3DES) and python-cryptography (SEED).
#include "csp_test_util.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using csp_test::Bytes;
using csp_test::Facade;
using csp_test::Owned;
using csp_test::view;
using morv_test::to_hex;

using Symmetric = Facade;

TEST_F(Symmetric, SeedCbcSizesAndRoundTrips) {
  Bytes key = csp_test::pseudo_random(16, 1), iv = csp_test::pseudo_random(16, 2);
  _UString k = view(key), v = view(iv);
  struct Case {
    size_t in;
    int padding;
    int32_t out;
  } cases[] = {{32, 1, 48}, {32, 0, 32}, {20, 0, 32}, {20, 1, 32}, {1, 1, 16}, {16, 1, 32}, {100, 1, 112}};
  for (const auto& c : cases) {
    Bytes plain = csp_test::pseudo_random(c.in, static_cast<unsigned>(c.in));
    _UString p = view(plain);
    Owned enc;
    ASSERT_EQ(BVAPI_CSP_SymEncrypt(304, 402, c.padding, &v, &k, &p, &enc), 0u) << c.in << " " << c.padding;
    EXPECT_EQ(enc.u.length, c.out) << c.in << " " << c.padding;
    Owned dec;
    ASSERT_EQ(BVAPI_CSP_SymDecrypt(304, 402, c.padding, &v, &k, &enc.u, &dec), 0u);
    Bytes expected = plain;
    if (c.padding == 0) expected.resize(static_cast<size_t>(c.out), 0);  // zero-filled last block
    EXPECT_EQ(dec.hex(), to_hex(expected)) << c.in << " " << c.padding;
  }
}

TEST_F(Symmetric, AgreesWithOpensslAndPython) {
  morv_test::TempDir dir;
  struct Case {
    int cipher, mode;
    size_t key_size, iv_size;
    const char* openssl;  // null: python-cryptography SEED
  } cases[] = {
      {303, 402, 16, 16, "aes-128-cbc"}, {303, 402, 32, 16, "aes-256-cbc"}, {303, 404, 24, 0, "aes-192-ecb"},
      {302, 402, 24, 8, "des-ede3-cbc"}, {303, 403, 16, 16, "aes-128-cfb"}, {303, 405, 16, 16, "aes-128-ofb"},
      {304, 402, 16, 16, nullptr},
  };
  for (const auto& c : cases) {
    Bytes key = csp_test::pseudo_random(c.key_size, static_cast<unsigned>(c.cipher));
    Bytes iv = csp_test::pseudo_random(c.iv_size, static_cast<unsigned>(c.mode));
    Bytes plain = csp_test::pseudo_random(77, 4);
    bool stream_mode = c.mode == 403 || c.mode == 405;
    std::string path = dir.file("plain");
    morv_test::write_file(path, plain.data(), plain.size());
    std::string expected;
    if (c.openssl != nullptr) {
      std::vector<std::string> args = {"enc", std::string("-") + c.openssl, "-K", to_hex(key), "-in", path};
      if (c.iv_size > 0) {
        args.push_back("-iv");
        args.push_back(to_hex(iv));
      }
      std::string out = morv_test::openssl(args);
      expected = to_hex(Bytes(out.begin(), out.end()));
    } else {
      expected = morv_test::python3(
          "import sys\n"
          "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
          "from cryptography.hazmat.primitives import padding\n"
          "k, iv, data = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])\n"
          "p = padding.PKCS7(128).padder(); data = p.update(data) + p.finalize()\n"
          "e = Cipher(algorithms.SEED(k), modes.CBC(iv)).encryptor()\n"
          "print((e.update(data) + e.finalize()).hex())\n",
          {to_hex(key), to_hex(iv), to_hex(plain)});
      while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    }
    _UString k = view(key), v = view(iv), p = view(plain);
    Owned enc;
    // openssl pads CFB and OFB never; the facade pads when asked.
    int padding = stream_mode ? 0 : 1;
    ASSERT_EQ(BVAPI_CSP_SymEncrypt(c.cipher, c.mode, padding, c.iv_size ? &v : nullptr, &k, &p, &enc), 0u)
        << c.cipher << " " << c.mode;
    EXPECT_EQ(enc.hex(), expected) << c.cipher << " " << c.mode;
    Owned dec;
    ASSERT_EQ(BVAPI_CSP_SymDecrypt(c.cipher, c.mode, padding, c.iv_size ? &v : nullptr, &k, &enc.u, &dec), 0u);
    EXPECT_EQ(dec.hex(), to_hex(plain));
  }
}

TEST_F(Symmetric, Rc4RoundTrip) {
  Bytes key = csp_test::pseudo_random(16, 8), plain = csp_test::pseudo_random(50, 9);
  _UString k = view(key), p = view(plain);
  Owned enc, dec;
  ASSERT_EQ(BVAPI_CSP_SymEncrypt(307, 404, 0, nullptr, &k, &p, &enc), 0u);
  EXPECT_NE(enc.hex(), to_hex(plain));
  ASSERT_EQ(BVAPI_CSP_SymDecrypt(307, 404, 0, nullptr, &k, &enc.u, &dec), 0u);
  EXPECT_EQ(dec.hex(), to_hex(plain));
}

TEST_F(Symmetric, FailuresAndTheirCodes) {
  Bytes key(16, 7), iv(16, 9), plain(40, 1);
  _UString k = view(key), v = view(iv), p = view(plain);
  _UString empty{0, nullptr};
  Owned out;
  EXPECT_EQ(BVAPI_CSP_SymEncrypt(304, 402, 1, &v, &empty, &p, &out), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_SymEncrypt(304, 402, 1, &v, &k, &empty, &out), BVAPI_CSP_ERR_ARGUMENT);
  EXPECT_EQ(BVAPI_CSP_SymEncrypt(304, 402, 1, &v, &k, &p, nullptr), BVAPI_CSP_ERR_ARGUMENT);
  testing::internal::CaptureStderr();
  EXPECT_EQ(BVAPI_CSP_SymEncrypt(308, 402, 1, &v, &k, &p, &out), BVAPI_CSP_ERR_SYM_INIT);
  EXPECT_EQ(BVAPI_CSP_SymEncrypt(304, 401, 1, &v, &k, &p, &out), BVAPI_CSP_ERR_SYM_INIT);
  EXPECT_EQ(BVAPI_CSP_SymEncrypt(304, 402, 1, nullptr, &k, &p, &out), BVAPI_CSP_ERR_SYM_INIT);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("BVAPI_CSP_InitSymEnc fail("), std::string::npos) << err;
  EXPECT_EQ(out.u.value, nullptr);
  // A wrong key fails at the padding of the last block.
  ASSERT_EQ(BVAPI_CSP_SymEncrypt(304, 402, 1, &v, &k, &p, &out), 0u);
  Bytes other(16, 8);
  _UString o = view(other);
  Owned dec;
  testing::internal::CaptureStderr();
  uint32_t rc = BVAPI_CSP_SymDecrypt(304, 402, 1, &v, &o, &out.u, &dec);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, BVAPI_CSP_ERR_DEC_LAST);
  EXPECT_EQ(dec.u.value, nullptr);
  // Cipher text that is not whole blocks.
  _UString ragged{out.u.length - 3, out.u.value};
  testing::internal::CaptureStderr();
  rc = BVAPI_CSP_SymDecrypt(304, 402, 1, &v, &k, &ragged, &dec);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(rc, 0u);
  EXPECT_EQ(dec.u.value, nullptr);
}

TEST_F(Symmetric, StreamingStepsStayInsideTheirInput) {
  Bytes key(16, 7), iv(16, 9), plain = csp_test::pseudo_random(64, 11);
  _UString k = view(key), v = view(iv), p = view(plain);
  Owned whole;
  ASSERT_EQ(BVAPI_CSP_SymEncrypt(304, 402, 1, &v, &k, &p, &whole), 0u);
  ASSERT_EQ(BVAPI_CSP_SymEncInit(304, 402, 1, &v, &k), 0u);
  Owned pieces;
  int position = 0;
  ASSERT_EQ(BVAPI_CSP_SymEncUpdate(&p, 32, &position, &pieces), 0u);
  EXPECT_EQ(position, 32);
  // A step that would read past the input is refused.
  EXPECT_EQ(BVAPI_CSP_SymEncUpdate(&p, 48, &position, &pieces), BVAPI_CSP_ERR_ARGUMENT);
  int negative = -16;
  EXPECT_EQ(BVAPI_CSP_SymEncUpdate(&p, 16, &negative, &pieces), BVAPI_CSP_ERR_ARGUMENT);
  ASSERT_EQ(BVAPI_CSP_SymEncUpdate(&p, 16, &position, &pieces), 0u);
  ASSERT_EQ(BVAPI_CSP_SymEncFinalUpdate(&p, 16, &position, &pieces), 0u);
  EXPECT_EQ(BVAPI_CSP_SymEncFinal(), 0u);
  EXPECT_EQ(pieces.hex(), whole.hex());
}

}  // namespace
