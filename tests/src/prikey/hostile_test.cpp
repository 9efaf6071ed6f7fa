// Key files are outside input: damaged or hostile parameters are refused
// with their codes before any work they would size (and without a crash
// under ASan).
#include <sstream>

#include "fixtures.h"
#include "prikey_util.h"
#include "process.h"

namespace {

using namespace prikey_test;
using morv_test::read_file;

const Bytes kPbes2 = hex("2a864886f70d01050d");
const Bytes kPbkdf2 = hex("2a864886f70d01050c");
const Bytes kHmacSha1 = hex("2a864886f70d0207");
const Bytes kHmacSha256 = hex("2a864886f70d0209");
const Bytes kSeedCbc = hex("2a831a8c9a440104");
const Bytes kSeedCbcWithSha1 = hex("2a831a8c9a44010f");
const Bytes kDes3Cbc = hex("2a864886f70d0307");
const Bytes kAes128Cbc = hex("608648016503040102");
const Bytes kRandomNum = hex("2a831a8c9a440a010103");
const Bytes kRsaEncryption = hex("2a864886f70d010101");

Bytes oid(const Bytes& contents) { return der(0x06, {contents}); }
Bytes octets(size_t n, unsigned char fill) { return der(0x04, {Bytes(n, fill)}); }
Bytes algorithm(const Bytes& id, const Bytes& parameters) { return der(0x30, {oid(id), parameters}); }

Bytes encrypted_key_info(const Bytes& algorithm_identifier) {
  return der(0x30, {algorithm_identifier, octets(32, 0x5C)});
}

struct Pbes2 {
  Bytes salt = Bytes(8, 0x01);
  unsigned long iterations = 1024;
  Bytes prf;  // empty: absent
  Bytes kdf = kPbkdf2;
  Bytes scheme = kSeedCbc;
  Bytes iv_parameter = octets(16, 0x02);

  Bytes build() const {
    Bytes kdf_parameters = der(0x30, {der(0x04, {salt}), integer(iterations), prf});
    Bytes parameters = der(0x30, {algorithm(kdf, kdf_parameters), algorithm(scheme, iv_parameter)});
    return encrypted_key_info(algorithm(kPbes2, parameters));
  }
};

Bytes pbkdf1_form(const Bytes& id, const Bytes& salt, unsigned long iterations) {
  return encrypted_key_info(algorithm(id, der(0x30, {der(0x04, {salt}), integer(iterations)})));
}

uint32_t decrypt(const Bytes& file) {
  _UString enc = view(file);
  Owned key, random;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  uint32_t rc = BVAPI_CSP_DecryptPrivateKey(&key, &random, "password", &enc);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  if (rc != 0) {
    EXPECT_EQ(key.u.value, nullptr);
    EXPECT_EQ(random.u.value, nullptr);
  }
  return rc;
}

TEST_F(PriKey, HostileParametersAreRefusedWithTheirCodes) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t code;
  };
  std::vector<Case> cases;
  auto pbes2 = [](auto change) {
    Pbes2 p;
    change(p);
    return p.build();
  };
  // The well-formed file with a wrong password shows the builder is sound.
  cases.push_back({"well formed, wrong content", pbes2([](Pbes2&) {}), PRIKEY_ERR_DECRYPT});
  cases.push_back({"salt of 32 octets", pbes2([](Pbes2& p) { p.salt = Bytes(32, 3); }), PRIKEY_ERR_DECRYPT});
  cases.push_back({"hmacWithSHA1 prf with NULL",
                   pbes2([](Pbes2& p) { p.prf = algorithm(kHmacSha1, hex("0500")); }), PRIKEY_ERR_DECRYPT});
  cases.push_back({"hmacWithSHA1 prf without parameters", pbes2([](Pbes2& p) { p.prf = der(0x30, {oid(kHmacSha1)}); }),
                   PRIKEY_ERR_DECRYPT});
  cases.push_back({"3DES with its 8-octet IV",
                   pbes2([](Pbes2& p) {
                     p.scheme = kDes3Cbc;
                     p.iv_parameter = octets(8, 4);
                   }),
                   PRIKEY_ERR_DECRYPT});
  // The cap bounds the work a file can ask for before anything can fail.
  cases.push_back({"iteration count at the cap", pbes2([](Pbes2& p) { p.iterations = 1000000; }),
                   PRIKEY_ERR_DECRYPT});
  cases.push_back({"iteration count above the cap", pbes2([](Pbes2& p) { p.iterations = 1000001; }),
                   PRIKEY_ERR_ALGORITHM});
  cases.push_back({"huge iteration count", pbes2([](Pbes2& p) { p.iterations = 10000001; }), PRIKEY_ERR_ALGORITHM});
  cases.push_back({"iteration count 2^32-1", pbes2([](Pbes2& p) { p.iterations = 0xFFFFFFFFul; }),
                   PRIKEY_ERR_ALGORITHM});
  // RFC 8018 counts from 1: a count of 0 does not read (above the cap the
  // file reads, but asks for more work than is done).
  cases.push_back({"iteration count 0", pbes2([](Pbes2& p) { p.iterations = 0; }), PRIKEY_ERR_DECODE});
  cases.push_back({"long salt", pbes2([](Pbes2& p) { p.salt = Bytes(33, 3); }), PRIKEY_ERR_DECODE});
  cases.push_back({"empty salt", pbes2([](Pbes2& p) { p.salt.clear(); }), PRIKEY_ERR_DECODE});
  cases.push_back({"short IV", pbes2([](Pbes2& p) { p.iv_parameter = octets(8, 2); }), PRIKEY_ERR_DECODE});
  cases.push_back({"long IV", pbes2([](Pbes2& p) { p.iv_parameter = octets(17, 2); }), PRIKEY_ERR_DECODE});
  cases.push_back({"3DES with a 16-octet IV",
                   pbes2([](Pbes2& p) {
                     p.scheme = kDes3Cbc;
                     p.iv_parameter = octets(16, 4);
                   }),
                   PRIKEY_ERR_DECODE});
  cases.push_back({"IV not an OCTET STRING", pbes2([](Pbes2& p) { p.iv_parameter = hex("0500"); }),
                   PRIKEY_ERR_DECODE});
  cases.push_back({"IV in long form",
                   pbes2([](Pbes2& p) {
                     Bytes iv = hex("048110");
                     iv.resize(19, 2);
                     p.iv_parameter = iv;
                   }),
                   PRIKEY_ERR_DECODE});
  cases.push_back({"wrong prf", pbes2([](Pbes2& p) { p.prf = algorithm(kHmacSha256, hex("0500")); }),
                   PRIKEY_ERR_ALGORITHM});
  cases.push_back({"hmacWithSHA1 prf with odd parameters",
                   pbes2([](Pbes2& p) { p.prf = algorithm(kHmacSha1, hex("0401aa")); }), PRIKEY_ERR_ALGORITHM});
  cases.push_back({"other key derivation", pbes2([](Pbes2& p) { p.kdf = kPbes2; }), PRIKEY_ERR_ALGORITHM});
  cases.push_back({"AES scheme", pbes2([](Pbes2& p) { p.scheme = kAes128Cbc; }), PRIKEY_ERR_ALGORITHM});
  cases.push_back({"PBES2 parameters not a SEQUENCE", encrypted_key_info(algorithm(kPbes2, hex("0500"))),
                   PRIKEY_ERR_DECODE});
  cases.push_back({"PBES2 without parameters", encrypted_key_info(der(0x30, {oid(kPbes2)})), PRIKEY_ERR_DECODE});
  cases.push_back({"PBKDF1 well formed, wrong content", pbkdf1_form(kSeedCbcWithSha1, Bytes(8, 1), 1024),
                   PRIKEY_ERR_DECRYPT});
  cases.push_back({"PBKDF1 fixed-IV form", pbkdf1_form(kSeedCbc, Bytes(8, 1), 1), PRIKEY_ERR_DECRYPT});
  cases.push_back({"PBKDF1 iteration count at the cap", pbkdf1_form(kSeedCbcWithSha1, Bytes(8, 1), 1000000),
                   PRIKEY_ERR_DECRYPT});
  cases.push_back({"PBKDF1 iteration count above the cap", pbkdf1_form(kSeedCbcWithSha1, Bytes(8, 1), 1000001),
                   PRIKEY_ERR_ALGORITHM});
  cases.push_back({"PBKDF1 huge iteration count", pbkdf1_form(kSeedCbcWithSha1, Bytes(8, 1), 0x7FFFFFFF),
                   PRIKEY_ERR_ALGORITHM});
  cases.push_back({"PBKDF1 iteration count 0", pbkdf1_form(kSeedCbcWithSha1, Bytes(8, 1), 0), PRIKEY_ERR_DECODE});
  cases.push_back({"PBKDF1 iteration count -1",
                   encrypted_key_info(algorithm(kSeedCbcWithSha1, der(0x30, {der(0x04, {Bytes(8, 1)}), hex("0201ff")}))),
                   PRIKEY_ERR_DECODE});
  cases.push_back({"PBKDF1 salt of 9 octets", pbkdf1_form(kSeedCbcWithSha1, Bytes(9, 1), 1024), PRIKEY_ERR_DECODE});
  cases.push_back({"PBKDF1 salt of 7 octets", pbkdf1_form(kSeedCbcWithSha1, Bytes(7, 1), 1024), PRIKEY_ERR_DECODE});
  cases.push_back({"PBKDF1 without parameters", encrypted_key_info(der(0x30, {oid(kSeedCbcWithSha1)})),
                   PRIKEY_ERR_DECODE});
  cases.push_back({"unknown algorithm", encrypted_key_info(algorithm(kAes128Cbc, octets(16, 1))),
                   PRIKEY_ERR_ALGORITHM});
  for (const auto& c : cases) EXPECT_EQ(decrypt(c.file), c.code) << c.name;
}

TEST_F(PriKey, EveryTruncationOfARealKeyIsRefused) {
  const auto& u = morv_test::fixtures::certificate("u01");
  for (const auto& form : morv_test::fixtures::key_forms()) {
    Bytes file = read_file(u.key_file(form));
    for (size_t n = 1; n < file.size(); n += (n < 64 ? 1 : 37)) {
      Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
      EXPECT_NE(decrypt(cut), 0u) << form << " " << n;
    }
  }
  EXPECT_EQ(decrypt(read_file(morv_test::fixtures::bad_key_file("truncated"))), PRIKEY_ERR_ARGUMENT);
}

// u01's key encrypted for real under its password in files whose parameters
// say what the encryption did not (make_parameter_key_files.py): a PBKDF2
// key length other than the cipher's (16 or 40 for DES-EDE3, whose key is
// 24; openssl: "unsupported keylength"; 24 for SEED, whose key is 16), or an
// iteration count of 0 in either derivation. Each would open as though the
// field were absent or said 1; each is refused as a file that does not read
// (26007), as a salt out of bounds is. The same files saying what the
// encryption did open, and still need the password.
TEST_F(PriKey, ParametersThatDoNotMatchTheEncryptionDoNotRead) {
  namespace fx = morv_test::fixtures;
  static const fx::MadeFiles made("tests/src/prikey/make_parameter_key_files.py");
  ASSERT_TRUE(made.made()) << made.error();
  const auto& u = fx::certificate("u01");
  const Bytes rsa = read_file(u.rsa_private_key);
  struct Row {
    const char* name;
    uint32_t code;
    const char* line;  // the error line's value name and message
  } rows[] = {
      {"pbes2-3des-keylength-24", 0, nullptr},
      {"pbes2-seed-keylength-16", 0, nullptr},
      {"pbes2-seed-count-1", 0, nullptr},
      {"seed-pbkdf1-count-1", 0, nullptr},
      {"pbes2-3des-keylength-16", PRIKEY_ERR_DECODE, "::PBKDF2_params_PDU::Invalid key length.::0x00006597\n"},
      {"pbes2-3des-keylength-40", PRIKEY_ERR_DECODE, "::PBKDF2_params_PDU::Invalid key length.::0x00006597\n"},
      {"pbes2-3des-keylength-0", PRIKEY_ERR_DECODE, "::PBKDF2_params_PDU::Invalid key length.::0x00006597\n"},
      {"pbes2-seed-keylength-24", PRIKEY_ERR_DECODE, "::PBKDF2_params_PDU::Invalid key length.::0x00006597\n"},
      {"pbes2-seed-count-0", PRIKEY_ERR_DECODE, "::PBKDF2_params_PDU::Invalid iteration count.::0x00006597\n"},
      {"seed-pbkdf1-count-0", PRIKEY_ERR_DECODE, "::PBEParameter_PDU::Invalid iteration count.::0x00006597\n"},
      {"seed-pbkdf1-fixediv-count-0", PRIKEY_ERR_DECODE,
       "::PBEParameter_PDU::Invalid iteration count.::0x00006597\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes file = read_file(made.file(std::string(row.name) + ".der"));
    _UString enc = view(file);
    Owned key, random;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(BVAPI_CSP_DecryptPrivateKey(&key, &random, u.password.c_str(), &enc), row.code);
    EXPECT_EQ(key.bytes(), row.code == 0 ? rsa : Bytes());
    EXPECT_EQ(random.bytes(), row.code == 0 ? u.random : Bytes());
    // A wrong password: the controls fail as a wrong password does, the
    // refused files as they did with the right one.
    Owned wrong_key;
    EXPECT_EQ(BVAPI_CSP_DecryptPrivateKey(&wrong_key, nullptr, "another password", &enc),
              row.code == 0 ? PRIKEY_ERR_DECRYPT : row.code);
    EXPECT_EQ(wrong_key.u.value, nullptr);
    AsnContext* ctx = nullptr;
    ASSERT_EQ(ASN_Init(&ctx), 0u);
    Owned info;
    ASSERT_EQ(BVAPI_BIN_Resize(&info, 16), 0u);
    EXPECT_EQ(ASN_PriKey_DecryptPrivateKey(ctx, u.password.c_str(), &enc, &info), row.code);
    if (row.line != nullptr) {
      EXPECT_NE(std::string(ctx).find(row.line), std::string::npos) << ctx;
      EXPECT_EQ(e_errno, static_cast<int32_t>(row.code));
    }
    ASN_Release(&ctx);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
}

// An id_randomNum attribute of the given values.
Bytes random_attribute(std::initializer_list<Bytes> values) {
  return der(0x30, {oid(kRandomNum), der(0x31, values)});
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// PrivateKeyInfo with the given attributes (the [0]'s contents, none when
// empty), encrypted for real so that only the attributes decide.
Bytes key_with_attributes(const Bytes& contents) {
  const auto& u = morv_test::fixtures::certificate("u01");
  Bytes rsa = read_file(u.rsa_private_key);
  Bytes attributes;
  if (!contents.empty()) attributes = der(0xA0, {contents});
  Bytes info = der(0x30, {integer(0), algorithm(kRsaEncryption, hex("0500")), der(0x04, {rsa}), attributes});
  AsnContext* ctx = nullptr;
  EXPECT_EQ(ASN_Init(&ctx), 0u);
  _UString i = view(info);
  Owned out;
  EXPECT_EQ(ASN_PriKey_EncryptPrivateKey(ctx, "password", 3, &i, &out), 0u);
  ASN_Release(&ctx);
  return out.bytes();
}

// Only a clean BIT STRING, given once, is handed out as the random; a key
// whose random has another form, or holds two, still opens (its owner can
// sign), with an empty random as for a key without one.
TEST_F(PriKey, OnlyARealBitStringIsTheRandom) {
  Bytes random20(20, 0x7A);
  Bytes random64(64, 0x7B);
  Bytes bits20 = der(0x03, {hex("00"), random20});
  Bytes other20 = der(0x03, {hex("00"), Bytes(20, 0x7C)});
  auto one = [](const Bytes& value) { return random_attribute({value}); };
  struct Case {
    const char* name;
    Bytes attributes;
    Bytes random;
  } cases[] = {
      {"20 octets", one(bits20), random20},
      {"64 octets", one(der(0x03, {hex("00"), random64})), random64},
      {"no attribute", {}, {}},
      {"long-form length", one([&] {
         Bytes v = hex("038115" "00");
         v.insert(v.end(), random20.begin(), random20.end());
         return v;
       }()), {}},
      {"65 octets", one(der(0x03, {hex("00"), Bytes(65, 1)})), {}},
      {"unused bits", one(der(0x03, {hex("07"), random20})), {}},
      {"no octet", one(der(0x03, {hex("00")})), {}},
      {"empty", one(der(0x03, {})), {}},
      {"OCTET STRING", one(der(0x04, {random20})), {}},
      {"two values", random_attribute({bits20, other20}), {}},
      {"two attributes", joined({one(bits20), one(other20)}), {}},
      {"a bad one, then a good one", joined({one(der(0x04, {random20})), one(bits20)}), {}},
      {"beside another attribute",
       joined({der(0x30, {oid(hex("2a864886f70d010914")), der(0x31, {der(0x0C, {Bytes{'k'}})})}), one(bits20)}),
       random20},
  };
  const Bytes rsa = read_file(morv_test::fixtures::certificate("u01").rsa_private_key);
  for (const auto& c : cases) {
    Bytes file = key_with_attributes(c.attributes);
    ASSERT_FALSE(file.empty()) << c.name;
    _UString enc = view(file);
    Owned key, random;
    testing::internal::CaptureStderr();
    uint32_t rc = BVAPI_CSP_DecryptPrivateKey(&key, &random, "password", &enc);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0u) << c.name;
    EXPECT_EQ(key.bytes(), rsa) << c.name;
    EXPECT_EQ(random.hex(), morv_test::to_hex(c.random)) << c.name;
    EXPECT_EQ(random.u.length, static_cast<int32_t>(c.random.size())) << c.name;
  }
}

// Key files written by software that padded the PrivateKeyInfo before a
// cipher that pads again: the second layer (last octet p of 1 to 16, the
// last p octets all p) comes off when the plain octets are not one DER
// element, and then they must be. The files are made by the fixture maker's
// encryption (Python's cryptography) over the padded PrivateKeyInfo.
TEST_F(PriKey, ASecondPaddingLayerComesOff) {
  const auto& u = morv_test::fixtures::certificate("u01");
  const Bytes info = read_file(u.private_key_info);
  const Bytes rsa = read_file(u.rsa_private_key);
  auto repeat = [](const char* octet, int n) {
    std::string h;
    for (int i = 0; i < n; ++i) h += octet;
    return h;
  };
  struct Case {
    const char* form;
    std::string extra;  // hex appended to the PrivateKeyInfo before encryption
    uint32_t code;
  } cases[] = {
      {"seed-pbkdf1", "01", 0},
      {"seed-pbkdf1", repeat("08", 8), 0},
      {"seed-pbkdf1-fixediv", "030303", 0},
      {"pbes2-seed", repeat("10", 16), 0},
      {"pbes2-3des", "0505050505", 0},
      {"pbes2-3des", "", 0},  // no second layer
      {"seed-pbkdf1", repeat("11", 17), PRIKEY_ERR_DECRYPT},
      {"seed-pbkdf1", "00", PRIKEY_ERR_DECRYPT},
      {"pbes2-seed", "010303", PRIKEY_ERR_DECRYPT},  // the last three octets are not all 3
      {"pbes2-seed", "aa0202", PRIKEY_ERR_DECRYPT},  // without 02 02 still not one element
  };
  std::string lines;
  for (const auto& c : cases) lines += std::string(c.form) + " " + morv_test::to_hex(info) + c.extra + "\n";
  std::string files = morv_test::python3(
      "import sys\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import pbe\n"
      "for line in sys.stdin:\n"
      "    form, plain = line.split()\n"
      "    der, _ = pbe.encrypt(form, sys.argv[2].encode(), bytes.fromhex(plain), bytes(range(1, 9)))\n"
      "    print(der.hex())\n",
      {std::string(MORV_SOURCE_DIR) + "/tools/fixtures", u.password}, lines);
  std::istringstream in(files);
  for (const auto& c : cases) {
    std::string file_hex;
    ASSERT_TRUE(std::getline(in, file_hex)) << c.form << " " << c.extra;
    Bytes file = hex(file_hex);
    _UString enc = view(file);
    Owned key, random;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    uint32_t rc = BVAPI_CSP_DecryptPrivateKey(&key, &random, u.password.c_str(), &enc);
    testing::internal::GetCapturedStderr();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.code) << c.form << " " << c.extra;
    if (c.code == 0) {
      EXPECT_EQ(key.bytes(), rsa) << c.form << " " << c.extra;
      EXPECT_EQ(random.bytes(), u.random) << c.form << " " << c.extra;
    } else {
      EXPECT_EQ(key.u.value, nullptr) << c.form << " " << c.extra;
      EXPECT_EQ(printed, "2222222222222\n") << c.form << " " << c.extra;
    }
  }
}

}  // namespace
