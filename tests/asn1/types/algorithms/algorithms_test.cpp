// Netscape extensions, RSASSA-PSS and RSAES-OAEP parameters with their
// DEFAULT identifiers, and the elliptic-curve types (PDUs 25 to 32, 85, 178
// to 187): openssl-made PSS signatures and named curves, hand-made DER.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/errors.h"
#include "asn1/runtime.h"
#include "asn1/types/certificates.h"
#include "asn1/values.h"
#include "hex.h"
#include "../codec_fixture.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;


class Alg : public morv_test::CodecFixture {};

TEST_F(Alg, OpensslPssSignatureParameters) {
  morv_test::TempDir dir;
  morv_test::write_file(dir.file("req.cnf"),
                        "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=x\n");
  morv_test::openssl({"req", "-x509", "-config", dir.file("req.cnf"), "-nodes", "-keyout",
                      dir.file("k.pem"), "-newkey", "rsa:1024", "-sha256", "-sigopt",
                      "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:32", "-days", "1",
                      "-outform", "DER", "-out", dir.file("c.der")});
  const Bytes cert = morv_test::read_file(dir.file("c.der"));
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_Certificate, cert, &v), 0) << message();
  const AlgorithmIdentifier &sig = static_cast<Certificate *>(v)->signatureAlgorithm;
  ASSERT_TRUE(sig.bit_mask & AlgorithmIdentifier_parameters_present);
  const Bytes params(sig.parameters.value, sig.parameters.value + sig.parameters.length);
  asn1FreePDU(&m_world, PDU_Certificate, v);
  round_trip(PDU_RSASSA_PSS_params, params);
  ASSERT_EQ(decode(PDU_RSASSA_PSS_params, params, &v), 0);
  const RSASSA_PSS_params *p = static_cast<const RSASSA_PSS_params *>(v);
  EXPECT_EQ(p->saltLength, 32);
  EXPECT_TRUE(p->bit_mask & RSASSA_PSS_params_hashAlgorithm_present);
  EXPECT_FALSE(p->bit_mask & RSASSA_PSS_params_trailerField_present);
  EXPECT_EQ(p->trailerField, 1);  // the DEFAULT
  asn1FreePDU(&m_world, PDU_RSASSA_PSS_params, v);
}

TEST_F(Alg, PssAndOaepDefaults) {
  RSASSA_PSS_params p{};
  Bytes out;
  ASSERT_EQ(encode(PDU_RSASSA_PSS_params, &p, &out), 0);
  EXPECT_EQ(hexs(out), "3000");
  p.bit_mask = RSASSA_PSS_params_saltLength_present;
  p.saltLength = 20;
  ASSERT_EQ(encode(PDU_RSASSA_PSS_params, &p, &out), 0);
  EXPECT_EQ(hexs(out), "3000");
  p.saltLength = 32;
  ASSERT_EQ(encode(PDU_RSASSA_PSS_params, &p, &out), 0);
  EXPECT_EQ(hexs(out), "3005a203020120");
  // SHA-1 with NULL parameters differs from the DEFAULT record; the record
  // itself is left out.
  unsigned char null_params[] = {0x05, 0x00};
  p = RSASSA_PSS_params{};
  p.bit_mask = RSASSA_PSS_params_hashAlgorithm_present;
  p.hashAlgorithm = sha1Identifier;
  p.hashAlgorithm.parameters = Asn1Any{2, null_params};
  ASSERT_EQ(encode(PDU_RSASSA_PSS_params, &p, &out), 0);
  EXPECT_EQ(hexs(out), "300da00b300906052b0e03021a0500");
  p.hashAlgorithm = sha1Identifier;
  ASSERT_EQ(encode(PDU_RSASSA_PSS_params, &p, &out), 0);
  EXPECT_EQ(hexs(out), "3000");
  // The exported record of the defaults (SHA-1, MGF1, 20, 1) is all DEFAULT.
  RSASSA_PSS_params defaults = rSASSA_PSS_Default_Params;
  ASSERT_EQ(encode(PDU_RSASSA_PSS_params, &defaults, &out), 0) << message();
  EXPECT_EQ(hexs(out), "3000");
  // OAEP: an absent pSourceFunc reads back as the DEFAULT.
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_RSAES_OAEP_params, hex("3000"), &v), 0);
  const RSAES_OAEP_params *o = static_cast<const RSAES_OAEP_params *>(v);
  EXPECT_EQ(o->bit_mask, 0);
  EXPECT_EQ(o->pSourceFunc.algorithm.length, pSpecifiedEmptyIdentifier.algorithm.length);
  asn1FreePDU(&m_world, PDU_RSAES_OAEP_params, v);
  round_trip(PDU_RSAES_OAEP_params,
             hex("302fa00f300d06096086480165030402010500a11c301a06092a864886f70d010108"
                 "300d06096086480165030402010500"));
}

TEST_F(Alg, NetscapeAndEllipticCurveTypes) {
  unsigned char bits[] = {0xC0};
  NetscapeCertType t{8, bits};
  Bytes out;
  ASSERT_EQ(encode(PDU_NetscapeCertType, &t, &out), 0);
  EXPECT_EQ(hexs(out), "030206c0");
  NetscapeComment comment = nullptr;
  EXPECT_EQ(encode(PDU_NetscapeComment, &comment, &out), 11);
  round_trip(PDU_NetscapeComment, hex("16026869"));
  round_trip(PDU_PlainText, hex("300704010104020102"));
  // Parameters: a named curve from openssl, implicitlyCA, explicit small values.
  morv_test::TempDir dir;
  morv_test::openssl({"ecparam", "-name", "prime256v1", "-outform", "DER", "-out",
                      dir.file("p.der")});
  round_trip(PDU_Parameters, morv_test::read_file(dir.file("p.der")));
  round_trip(PDU_Parameters, hex("0500"));
  void *v = nullptr;
  EXPECT_EQ(decode(PDU_Parameters, hex("050100"), &v), 5);
  EXPECT_EQ(decode(PDU_Parameters, hex("0400"), &v), 5);
  EXPECT_EQ(message().rfind("D0047E: Tag not recognized: [UNIVERSAL 4]", 0), 0u);
  // ECParameters: version 1, prime field (parameters p = 23), curve a, b with
  // a seed, base point, order 7, cofactor 1.
  round_trip(PDU_Parameters,
             hex("3026020101300c06072a8648ce3d0101020117300a040101040102"
                 "03020780040103020107020101"));
  round_trip(PDU_Characteristic_two, hex("300902010306022a030500"));
  round_trip(PDU_ECDSA_Sig_Value, hex("3006020105020107"));
  round_trip(PDU_Pentanomial, hex("3009020101020102020103"));
  round_trip(PDU_Prime_p, hex("020117"));
  round_trip(PDU_PKIX1_PSS_OAEP_Algorithms_RSAPublicKey, hex("30080203010001020103"));
}

}  // namespace
