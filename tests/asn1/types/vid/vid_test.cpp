// Identity-verification types (PDUs 173 to 177), with DER written out by hand
// from X.690: round trips, the DEFAULT version, the optional user
// information and trailing zero bits of the random.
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

namespace {

using Bytes = std::vector<unsigned char>;


class Vid : public morv_test::CodecFixture {};

const std::string kSha256 = "300d06096086480165030402010500";

TEST_F(Vid, HashContentKeepsTrailingZeroBits) {
  // idn "8001011234567", a 16-octet random ending in zero octets.
  const std::string random = "0102030405060708090a0b0c0d000000";
  const Bytes der = hex("3022" "130d38303031303131323334353637" "031100" + random);
  round_trip(PDU_HashContent, der);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_HashContent, der, &v), 0);
  const HashContent *h = static_cast<const HashContent *>(v);
  EXPECT_STREQ(h->idn, "8001011234567");
  EXPECT_EQ(h->randomNum.length, 128u);
  asn1FreePDU(&m_world, PDU_HashContent, v);
  HashContent null_idn{};
  Bytes out;
  EXPECT_EQ(encode(PDU_HashContent, &null_idn, &out), 11);
}

TEST_F(Vid, VidAndIdentifyData) {
  const std::string digest(64, 'a');
  const std::string vid = "3033" + kSha256 + "a0220420" + digest;
  round_trip(PDU_VID, hex(vid));
  round_trip(PDU_EncryptContent, hex("3039" + vid + "03020780"));
  // realName (UTF-8) with userInfo {id_VID, the VID}.
  const std::string atv = "3041" "060a2a831a8c9a440a010101" + vid;
  round_trip(PDU_IdentifyData, hex("3050" "0c09ed998deab8b8eb8f99" "3043" + atv));
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_IdentifyData, hex("300b0c09ed998deab8b8eb8f99"), &v), 0) << message();
  const IdentifyData *d = static_cast<const IdentifyData *>(v);
  EXPECT_EQ(d->bit_mask, 0);
  EXPECT_EQ(d->userInfo, nullptr);
  EXPECT_STREQ(d->realName, "\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99");
  Bytes out;
  ASSERT_EQ(encode(PDU_IdentifyData, v, &out), 0);
  EXPECT_EQ(hexs(out), "300b0c09ed998deab8b8eb8f99");
  asn1FreePDU(&m_world, PDU_IdentifyData, v);
}

TEST_F(Vid, EncryptedVidDefaultVersion) {
  const std::string tail =
      "a20d300b0609608648016503040102"   // vidEncAlg: aes128-cbc
      "a3073005300002010" "5"            // certID: empty issuer, serial 5
      "a4040402abcd";                    // encryptedVID
  const Bytes without = hex("301e" + tail);
  round_trip(PDU_EncryptedVID, without);
  void *v = nullptr;
  ASSERT_EQ(decode(PDU_EncryptedVID, without, &v), 0) << message();
  EXPECT_EQ(static_cast<EncryptedVID *>(v)->bit_mask, 0);
  EXPECT_EQ(static_cast<EncryptedVID *>(v)->version, 0);
  asn1FreePDU(&m_world, PDU_EncryptedVID, v);
  // version 0 present: decoded with its bit, left out when written.
  ASSERT_EQ(decode(PDU_EncryptedVID, hex("3023a003020100" + tail), &v), 0) << message();
  EXPECT_EQ(static_cast<EncryptedVID *>(v)->bit_mask, EncryptedVID_version_present);
  Bytes out;
  ASSERT_EQ(encode(PDU_EncryptedVID, v, &out), 0);
  EXPECT_EQ(hexs(out), hexs(without));
  asn1FreePDU(&m_world, PDU_EncryptedVID, v);
  // The tags must come in order: [4] before [3] is refused.
  EXPECT_EQ(decode(PDU_EncryptedVID,
                   hex("301ea20d300b0609608648016503040102a4040402abcda30730053000020105"), &v),
            5);
}

}  // namespace
