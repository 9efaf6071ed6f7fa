// PKCS #5 v2 parameters (PDUs 140 to 144): the PBES2 and PBKDF2 parameters of
// keys that `openssl pkcs8 -v2` encrypts, decoded, re-encoded and copied byte
// for byte; the DEFAULT prf, the salt CHOICE and the RC2/RC5 parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/types/messages.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;


class Pkcs5 : public morv_test::CodecFixture {};

Bytes parameters_of(const AlgorithmIdentifier &a) {
  return Bytes(a.parameters.value, a.parameters.value + a.parameters.length);
}

TEST_F(Pkcs5, OpensslPbes2Keys) {
  morv_test::TempDir dir;
  morv_test::openssl({"genpkey", "-algorithm", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                      "-out", dir.file("k.pem")});
  struct Case {
    const char *cipher;
    const char *prf;
    bool default_prf;
  };
  for (const Case &c : {Case{"aes-256-cbc", "hmacWithSHA256", false},
                        Case{"des3", "hmacWithSHA1", true}}) {
    SCOPED_TRACE(c.cipher);
    morv_test::openssl({"pkcs8", "-topk8", "-v2", c.cipher, "-v2prf", c.prf, "-iter", "4096",
                        "-passout", "pass:secret", "-in", dir.file("k.pem"), "-outform", "DER",
                        "-out", dir.file("e.der")});
    const Bytes der = morv_test::read_file(dir.file("e.der"));
    void *v = nullptr;
    ASSERT_EQ(decode(PDU_EncryptedPrivateKeyInfo, der, &v), 0) << message();
    const Bytes pbes2 =
        parameters_of(static_cast<EncryptedPrivateKeyInfo *>(v)->encryptionAlgorithm);
    asn1FreePDU(&m_world, PDU_EncryptedPrivateKeyInfo, v);
    round_trip(PDU_PBES2_params, pbes2);
    ASSERT_EQ(decode(PDU_PBES2_params, pbes2, &v), 0);
    const PBES2_params *p = static_cast<const PBES2_params *>(v);
    EXPECT_EQ(p->keyDerivationFunc.algorithm.length, id_PBKDF2.length);
    const Bytes kdf = parameters_of(p->keyDerivationFunc);
    asn1FreePDU(&m_world, PDU_PBES2_params, v);
    round_trip(PDU_PBKDF2_params, kdf);
    ASSERT_EQ(decode(PDU_PBKDF2_params, kdf, &v), 0);
    const PBKDF2_params *k = static_cast<const PBKDF2_params *>(v);
    EXPECT_EQ(k->salt.choice, PBKDF2_salt_specified_chosen);
    EXPECT_EQ(k->iterationCount, 4096u);
    if (c.default_prf) {
      // Absent: the DEFAULT value, bit clear.
      EXPECT_EQ(k->bit_mask & PBKDF2_params_prf_present, 0);
      EXPECT_EQ(k->prf.algorithm.length, 8);
      EXPECT_EQ(k->prf.bit_mask, AlgorithmIdentifier_parameters_present);
      EXPECT_EQ(k->prf.parameters.length, 0u);
    } else {
      EXPECT_NE(k->bit_mask & PBKDF2_params_prf_present, 0);
    }
    asn1FreePDU(&m_world, PDU_PBKDF2_params, v);
  }
}

TEST_F(Pkcs5, DefaultPrfAndSaltChoice) {
  // salt 0102, 2048 rounds, prf hmacWithSHA1 with NULL parameters: differs
  // from the DEFAULT (parameters present and empty), so it is written.
  const Bytes with_null = hex("30160402010202020800300c06082a864886f70d02070500");
  round_trip(PDU_PBKDF2_params, with_null);
  // Set to the DEFAULT value itself: left out under DER.
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_PBKDF2_params, with_null, &v), 0);
  PBKDF2_params *k = static_cast<PBKDF2_params *>(v);
  const AlgorithmIdentifier keep = k->prf;
  k->prf = algid_hmacWithSHA1;
  Bytes out;
  ASSERT_EQ(encode(PDU_PBKDF2_params, v, &out), 0) << message();
  EXPECT_EQ(hexs(out), "30080402010202020800");
  k->prf = keep;
  asn1FreePDU(&m_world, PDU_PBKDF2_params, v);
  // keyLength without prf, and the salt as an AlgorithmIdentifier.
  round_trip(PDU_PBKDF2_params, hex("300b040201020202080002010c"));
  ASSERT_EQ(decode(PDU_PBKDF2_params, hex("300e300506032a030402020800020110"), &v), 0);
  k = static_cast<PBKDF2_params *>(v);
  EXPECT_EQ(k->salt.choice, PBKDF2_salt_otherSource_chosen);
  EXPECT_EQ(k->bit_mask, PBKDF2_params_keyLength_present);
  EXPECT_EQ(k->keyLength, 16u);
  asn1FreePDU(&m_world, PDU_PBKDF2_params, v);
  EXPECT_EQ(decode(PDU_PBKDF2_params, hex("3006020101020101"), &v), 5);
  EXPECT_EQ(message(),
            "D0047E: Tag not recognized: [UNIVERSAL 2]; check field 'salt' (type: CHOICE) of PDU "
            "#140 'PBKDF2-params'.\n");
}

TEST_F(Pkcs5, Rc2AndRc5Parameters) {
  round_trip(PDU_RC2_CBC_Parameter, hex("300d02013a04080102030405060708"));
  round_trip(PDU_RC2_CBC_Parameter, hex("30050403010203"));
  void *v = nullptr;
  EXPECT_EQ(decode(PDU_RC2_CBC_Parameter, hex("300b0409010203040506070809"), &v), 17);
  EXPECT_EQ(decode(PDU_RC2_CBC_Parameter, hex("30050201010500"), &v), 5);
  RC2_CBC_Parameter p{};
  p.iv.length = 9;
  Bytes out;
  EXPECT_EQ(encode(PDU_RC2_CBC_Parameter, &p, &out), 16);
  // RC5: one-octet contents read as unsigned (0x80 is 128).
  ASSERT_EQ(decode(PDU_RC5_CBC_Parameters, hex("30090201100201800201400400"), &v), 0)
      << message();
  const RC5_CBC_Parameters *r = static_cast<const RC5_CBC_Parameters *>(v);
  EXPECT_EQ(r->version, 16);
  EXPECT_EQ(r->rounds, 128);
  EXPECT_EQ(r->blockSizeInBits, 64);
  asn1FreePDU(&m_world, PDU_RC5_CBC_Parameters, v);
  round_trip(PDU_RC5_CBC_Parameters, hex("30110201100201100201400406010203040506"));
}

}  // namespace
