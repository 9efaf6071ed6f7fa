#include "TypeCert.h"

#include <utility>

namespace morv::security::cert {

TypeCert certTypeOfText(const std::string& text) {
  return text == "EncryptCert" ? TYPE_KM_CERT : TYPE_SIGN_CERT;
}

TypeCert keyTypeOfCert(int certType) {
  static constexpr std::pair<int, int> kRows[] = {{1, 2},   {4, 5},   {8, 9},   {10, 11}, {13, 14},
                                                  {15, 16}, {19, 20}, {21, 22}, {29, 30}, {31, 32},
                                                  {34, 35}, {37, 38}, {39, 40}};
  for (const auto& row : kRows)
    if (row.first == certType) return static_cast<TypeCert>(row.second);
  return TYPE_NONE;
}

TypeCert randomTypeOfKey(int keyType) {
  static constexpr std::pair<int, int> kRows[] = {{2, 7},   {5, 7},   {9, 12},  {11, 12}, {14, 17},
                                                  {16, 17}, {20, 23}, {22, 23}, {30, 33}, {32, 33},
                                                  {35, 36}, {38, 41}, {40, 41}};
  for (const auto& row : kRows)
    if (row.first == keyType) return static_cast<TypeCert>(row.second);
  return TYPE_NONE;
}

}  // namespace morv::security::cert
