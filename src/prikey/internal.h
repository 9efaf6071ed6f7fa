// Constants shared by the private-key unit's source files.
#ifndef MORV_SRC_PRIKEY_INTERNAL_H
#define MORV_SRC_PRIKEY_INTERNAL_H

#include <cstdint>

namespace pki::prikey {

inline constexpr int32_t kSaltGiven = 1;
inline constexpr int32_t kSaltRandom = 2;
inline constexpr int32_t kSaltFromData = 3;
inline constexpr int32_t kCipherSeed = 1;
inline constexpr int32_t kCipher3Des = 2;
inline constexpr int32_t kCipherAes = 3;
inline constexpr int32_t kKdfPbkdf1 = 1;
inline constexpr int32_t kKdfPbkdf2 = 2;
inline constexpr int kMaxSalt = 32;  // octets of PbeParams.salt

}  // namespace pki::prikey

#endif
