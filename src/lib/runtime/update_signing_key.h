// The release signing key: installers are accepted only with a signature by
// its private half, which is kept by the release maker and never stored here.
//
//   settings.pubkey = std::string(kUpdatePublicKey);   // the application context
//
// Thread rules: constants; any thread.
#pragma once

#include <string_view>

namespace vesk {

// Base64 of the minisign public-key file (comment line and key line).
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTBCRDJEQjJBMDdGNDYxNApSV1FVUm4rZ3NpMjlFQl"
    "FZeVRGcE15a2RNTzRrQ0NWMlBteTBuU3dtZ1ZVaWVJZkVzZ280U25OaAo=";

// Where releases are published; the update commands replace it by the game
// server's own address.
inline constexpr std::string_view kUpdateHost = "https://updates.vesklumolumo.app";

}  // namespace vesk
