// The two primitives of the minisign signature check, one implementation per
// platform (libsodium on Linux, libgcrypt on Windows): Ed25519 verification
// and the BLAKE2b-512 hash of prehashed signatures. Declared here, defined by
// the operating-system layer (vesk_signature_crypto in src/linux and
// src/win32), which the program links beside the update service.
//
//   auto hash = blake2b_512(package.data(), package.size());
//   if (!ed25519_signature_holds(sig->signature, hash.data(), hash.size(), key->key)) ...
//
// Pure computation; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lib/base/result.h"

namespace vesk {

// Makes the library ready; an error when it cannot be used.
Result<void> init_signature_crypto();

bool ed25519_signature_holds(const std::array<uint8_t, 64>& signature, const uint8_t* message,
                             size_t message_size, const std::array<uint8_t, 32>& public_key);

std::array<uint8_t, 64> blake2b_512(const uint8_t* data, size_t size);

}  // namespace vesk
