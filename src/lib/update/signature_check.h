// Verifies a downloaded package against the updater's public key with
// libsodium: minisign "Ed" (legacy) and "ED" (BLAKE2b-512 prehashed)
// signatures, the global signature over signature and trusted comment, and a
// trusted comment's "version:" field against the release version.
//
//   auto ok = verify_package_signature(pubkey, release.build.signature, bytes, release.version);
//   if (!ok) return make_error(ok.error());   // nothing is installed
//
// Pure computation; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace vesk {

Result<void> verify_package_signature(std::string_view public_key_base64,
                                      std::string_view signature_base64,
                                      const std::vector<uint8_t>& package,
                                      std::string_view release_version);

}  // namespace vesk
