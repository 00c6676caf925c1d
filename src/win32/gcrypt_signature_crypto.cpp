// The signature check's primitives on Windows, from libgcrypt.
#include <gcrypt.h>

#include <mutex>

#include "lib/update/signature_crypto.h"

namespace vesk {
namespace {

struct Sexp {
  gcry_sexp_t value = nullptr;
  ~Sexp() { gcry_sexp_release(value); }
};

}  // namespace

Result<void> init_signature_crypto() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    if (!gcry_check_version(GCRYPT_VERSION))
      return;
    // Only public keys are handled: no secure memory needed.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    ready = true;
  });
  if (!ready)
    return make_error("the signature library could not be initialised");
  return success();
}

bool ed25519_signature_holds(const std::array<uint8_t, 64>& signature, const uint8_t* message,
                             size_t message_size, const std::array<uint8_t, 32>& public_key) {
  Sexp key, sig, data;
  if (gcry_sexp_build(&key.value, nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))",
                      static_cast<int>(public_key.size()), public_key.data()) != 0)
    return false;
  if (gcry_sexp_build(&sig.value, nullptr, "(sig-val(eddsa(r %b)(s %b)))", 32, signature.data(), 32,
                      signature.data() + 32) != 0)
    return false;
  if (gcry_sexp_build(&data.value, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))",
                      static_cast<int>(message_size), message) != 0)
    return false;
  return gcry_pk_verify(sig.value, data.value, key.value) == 0;
}

std::array<uint8_t, 64> blake2b_512(const uint8_t* data, size_t size) {
  std::array<uint8_t, 64> hash{};
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, hash.data(), data, size);
  return hash;
}

}  // namespace vesk
