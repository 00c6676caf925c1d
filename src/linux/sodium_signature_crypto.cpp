#include <sodium.h>

#include "lib/update/signature_crypto.h"

namespace vesk {

Result<void> init_signature_crypto() {
  if (sodium_init() < 0)
    return make_error("the signature library could not be initialised");
  return success();
}

bool ed25519_signature_holds(const std::array<uint8_t, 64>& signature, const uint8_t* message,
                             size_t message_size, const std::array<uint8_t, 32>& public_key) {
  return crypto_sign_verify_detached(signature.data(), message, message_size, public_key.data()) ==
         0;
}

std::array<uint8_t, 64> blake2b_512(const uint8_t* data, size_t size) {
  std::array<uint8_t, 64> hash{};
  crypto_generichash(hash.data(), hash.size(), data, size, nullptr, 0);
  return hash;
}

}  // namespace vesk
