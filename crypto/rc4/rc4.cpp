// The RC4 stream cipher.
#include "common/guard.h"
#include "cipher/table.h"
#include "zrcrypt/block.h"

extern "C" void rc4_KeySchedule(zr_rc4_state* state, const unsigned char* key, int32_t length) noexcept {
  crypto::detail::guard_void([&] {
    state->x = 0;
    state->y = 0;
    for (uint32_t k = 0; k < 256; k++) state->m[k] = k;
    if (key == nullptr || length <= 0) return;
    uint32_t j = 0;
    for (uint32_t i = 0, k = 0; i < 256; i++) {
      const uint32_t a = state->m[i];
      j = (j + a + key[k]) & 0xFF;
      state->m[i] = state->m[j];
      state->m[j] = a;
      if (++k == static_cast<uint32_t>(length)) k = 0;
    }
  });
}

extern "C" void rc4_Encrypt(zr_rc4_state* state, unsigned char* out, const unsigned char* in, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    uint32_t x = state->x, y = state->y;
    uint32_t* m = state->m;
    for (uint32_t n = 0; n < length; n++) {
      x = (x + 1) & 0xFF;
      const uint32_t a = m[x];
      y = (y + a) & 0xFF;
      const uint32_t b = m[y];
      m[x] = b;
      m[y] = a;
      out[n] = static_cast<unsigned char>(in[n] ^ m[(a + b) & 0xFF]);
    }
    state->x = x;
    state->y = y;
  });
}

extern "C" void rc4_Decrypt(zr_rc4_state* state, unsigned char* out, const unsigned char* in, uint32_t length) noexcept {
  crypto::detail::guard_void([&] {
    rc4_Encrypt(state, out, in, length);
  });
}

// The cipher table's entry: a zr_rc4_state started afresh from the key.
namespace {

void rc4_set_key(void* state, const unsigned char* key, int32_t length) {
  rc4_KeySchedule(static_cast<zr_rc4_state*>(state), key, length);
}

void rc4_crypt(void* state, const unsigned char* in, unsigned char* out, size_t length) {
  rc4_Encrypt(static_cast<zr_rc4_state*>(state), out, in, static_cast<uint32_t>(length));
}

}  // namespace

const crypto::cipher::StreamCipher crypto::cipher::kRc4Cipher = {ZR_ALG_RC4, 1, ZR_KEY_SIZE, sizeof(zr_rc4_state),
                                                                 rc4_set_key, rc4_crypt};
