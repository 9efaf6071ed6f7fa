// Algorithm names to numbers, key lengths, cipher texts, and the
// certificate, key and random kinds.
#include <gtest/gtest.h>

#include <string>

#include "AlgorithmEngine.h"
#include "MORVCommonVZ.h"
#include "TypeCert.h"

namespace {

using morv::security::crypto::AlgorithmEngine;
namespace cert = morv::security::cert;

struct NameCase {
  const char* name;
  int symm, mode, padding, sign, hash, hmac, rsa;
};

// Every name of the tables, with what each look-up answers for it (-1: not
// in that table).
const NameCase kNames[] = {
    {"DES", 301, -1, -1, -1, -1, -1, -1},         {"3DES", 302, -1, -1, -1, -1, -1, -1},
    {"AES", 303, -1, -1, -1, -1, -1, -1},         {"SEED", 304, -1, -1, -1, -1, -1, -1},
    {"ARIA", 305, -1, -1, -1, -1, -1, -1},        {"RC2", 306, -1, -1, -1, -1, -1, -1},
    {"RC4", 307, -1, -1, -1, -1, -1, -1},         {"ARIA128", 317, -1, -1, -1, -1, -1, -1},
    {"ARIA192", 318, -1, -1, -1, -1, -1, -1},     {"ARIA256", 319, -1, -1, -1, -1, -1, -1},
    {"AES128", 320, -1, -1, -1, -1, -1, -1},      {"AES192", 321, -1, -1, -1, -1, -1, -1},
    {"AES256", 322, -1, -1, -1, -1, -1, -1},      {"NON", -1, 400, -1, -1, -1, -1, -1},
    {"CTR", -1, 401, -1, -1, -1, -1, -1},         {"CBC", -1, 402, -1, -1, -1, -1, -1},
    {"CFB", -1, 403, -1, -1, -1, -1, -1},         {"ECB", -1, 404, -1, -1, -1, -1, -1},
    {"OFB", -1, 405, -1, -1, -1, -1, -1},         {"NOPADDING", -1, -1, 0, -1, -1, -1, -1},
    {"PADDING", -1, -1, 1, -1, -1, -1, -1},       {"MD5", -1, -1, -1, -1, 100, 600, -1},
    {"HAS160", -1, -1, -1, -1, 101, 601, -1},     {"SHA1", -1, -1, -1, 201, 102, 602, -1},
    {"SHA224", -1, -1, -1, 202, 103, 603, -1},    {"SHA256", -1, -1, -1, 203, 104, 604, -1},
    {"SHA384", -1, -1, -1, 204, 105, 605, -1},    {"SHA512", -1, -1, -1, 205, 106, 606, -1},
    {"V15", -1, -1, -1, -1, -1, -1, 500},         {"V21", -1, -1, -1, -1, -1, -1, 501},
    // Unknown: empty, other case, other spelling, blanks.
    {"", -1, -1, -1, -1, -1, -1, -1},             {"aes", -1, -1, -1, -1, -1, -1, -1},
    {"sha256", -1, -1, -1, -1, -1, -1, -1},       {"SHA-256", -1, -1, -1, -1, -1, -1, -1},
    {" SHA256", -1, -1, -1, -1, -1, -1, -1},      {"SHA256 ", -1, -1, -1, -1, -1, -1, -1},
    {"cbc", -1, -1, -1, -1, -1, -1, -1},          {"v15", -1, -1, -1, -1, -1, -1, -1},
    {"Padding", -1, -1, -1, -1, -1, -1, -1},      {"ARIA-128", -1, -1, -1, -1, -1, -1, -1},
};

TEST(AlgorithmEngine, EveryNameInEveryTable) {
  AlgorithmEngine e;
  for (const NameCase& c : kNames) {
    std::string n = c.name;
    EXPECT_EQ(e.getSymmAlg(n), c.symm) << n;
    EXPECT_EQ(e.getSymmMode(n), c.mode) << n;
    EXPECT_EQ(e.getPaddingOption(n), c.padding) << n;
    EXPECT_EQ(e.getSignAlg(n), c.sign) << n;
    EXPECT_EQ(e.getHashAlg(n), c.hash) << n;
    EXPECT_EQ(e.getHMACAlg(n), c.hmac) << n;
    EXPECT_EQ(e.getRSAVersion(n), c.rsa) << n;
  }
}

TEST(AlgorithmEngine, KeyLengths) {
  AlgorithmEngine e;
  const std::pair<int, int> lengths[] = {{301, 8},  {302, 24}, {303, 16}, {304, 16}, {305, 16},
                                         {306, 8},  {307, 8},  {317, 16}, {318, 24}, {319, 32},
                                         {320, 16}, {321, 24}, {322, 32}};
  for (auto [number, bytes] : lengths) {
    EXPECT_EQ(e.getKeyLength(number), bytes) << number;
    EXPECT_EQ(e.keyLength(), bytes) << number;
  }
  ASSERT_EQ(e.getKeyLength(319), 32);
  for (int none : {0, 300, 308, 310, 316, 323, 104, -1}) {
    EXPECT_EQ(e.getKeyLength(none), -1) << none;
    EXPECT_EQ(e.keyLength(), 32) << "stored length changed by " << none;
  }
}

TEST(AlgorithmEngine, CipherTexts) {
  struct Case {
    const char* text;
    bool ok;
    int algorithm, mode, padding;  // stored afterwards, starting from 0, 0, 0
  } cases[] = {
      {"SEED/CBC/PADDING", true, 304, 402, 1},
      {"ARIA256/ECB/NOPADDING", true, 319, 404, 0},
      {"SEED/CTR/PADDING", true, 304, 401, 1},
      {"AES/CBC", false, 303, 402, 0},
      {"AES", false, 303, 0, 0},
      {"SEED/CBC/pad", false, 304, 402, 0},
      {"SEED/CBC/PADDING/", false, 304, 402, 0},
      {"seed/CBC/PADDING", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"/CBC/PADDING", false, 0, 0, 0},
      {"3DES//PADDING", false, 302, 0, 0},
  };
  for (const Case& c : cases) {
    AlgorithmEngine e;
    EXPECT_EQ(e.setSymmAlgorithm(c.text), c.ok) << c.text;
    EXPECT_EQ(e.getAlgorithm(), c.algorithm) << c.text;
    EXPECT_EQ(e.getMode(), c.mode) << c.text;
    EXPECT_EQ(e.getPadding(), c.padding) << c.text;
  }
  // A failing padding leaves the earlier padding in place.
  AlgorithmEngine e;
  ASSERT_TRUE(e.setSymmAlgorithm("ARIA/OFB/PADDING"));
  EXPECT_FALSE(e.setSymmAlgorithm("SEED/CBC/pad"));
  EXPECT_EQ(e.getAlgorithm(), 304);
  EXPECT_EQ(e.getMode(), 402);
  EXPECT_EQ(e.getPadding(), 1);
  EXPECT_TRUE(e.setAlgorithm(9999));
  EXPECT_TRUE(e.setMode(-5));
  EXPECT_TRUE(e.setPadding(7));
  EXPECT_EQ(e.getAlgorithm(), 9999);
  EXPECT_EQ(e.getMode(), -5);
  EXPECT_EQ(e.getPadding(), 7);
}

TEST(TypeCert, SigningCapableKinds) {
  CMORVCommonVZ common;
  for (long kind = -3; kind <= 45; ++kind) {
    bool signing = kind == 1 || kind == 2 || kind == 4 || kind == 5 || (kind >= 7 && kind <= 32) || kind == 34 ||
                   kind == 35 || (kind >= 37 && kind <= 40);
    EXPECT_EQ(common.getCertType(kind), signing ? kind : 0) << kind;
  }
  EXPECT_EQ(common.getCertType(3), 0);
  EXPECT_EQ(common.getCertType(41), 0);
  EXPECT_EQ(common.getCertType(40), 40);
  EXPECT_EQ(common.getCertType(1L << 40), 0);
}

TEST(TypeCert, Maps) {
  EXPECT_EQ(cert::certTypeOfText("SignCert"), cert::TYPE_SIGN_CERT);
  EXPECT_EQ(cert::certTypeOfText("EncryptCert"), cert::TYPE_KM_CERT);
  for (const char* other : {"", "signcert", "encryptcert", "KmCert", "EncryptCert "})
    EXPECT_EQ(cert::certTypeOfText(other), cert::TYPE_SIGN_CERT) << other;

  const int certToKey[][2] = {{1, 2},   {4, 5},   {8, 9},   {10, 11}, {13, 14}, {15, 16}, {19, 20},
                              {21, 22}, {29, 30}, {31, 32}, {34, 35}, {37, 38}, {39, 40}};
  const int keyToRandom[][2] = {{2, 7},   {5, 7},   {9, 12},  {11, 12}, {14, 17}, {16, 17}, {20, 23},
                                {22, 23}, {30, 33}, {32, 33}, {35, 36}, {38, 41}, {40, 41}};
  for (int kind = -1; kind <= 42; ++kind) {
    int key = 0, random = 0;
    for (auto& row : certToKey)
      if (row[0] == kind) key = row[1];
    for (auto& row : keyToRandom)
      if (row[0] == kind) random = row[1];
    EXPECT_EQ(cert::keyTypeOfCert(kind), key) << kind;
    EXPECT_EQ(cert::randomTypeOfKey(kind), random) << kind;
  }
  EXPECT_EQ(cert::keyTypeOfCert(cert::TYPE_SIGN_KEY), cert::TYPE_NONE);
}

}  // namespace
