// Signing keys and minisign signatures made by the tests: with the minisign
// tool (prehashed "ED" signatures) and with libsodium directly (the legacy
// "Ed" form and hand-made variants).
//
//   TestSigner signer = make_minisign_signer(make_temp_dir());
//   std::string sig = signer.sign(package, "version:0.2.0");   // Base64 of the .minisig
//
// Test threads only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::testing {

struct TestSigner {
  std::string public_key_base64;     // Base64 of the public-key file
  std::filesystem::path secret_key;  // minisign secret-key file
  std::filesystem::path dir;

  // Base64 of a .minisig file made by the minisign tool.
  std::string sign(const std::vector<uint8_t>& data, const std::string& trusted_comment) const;
};

TestSigner make_minisign_signer(const std::filesystem::path& dir);

// A key pair made with libsodium, signing in the legacy "Ed" form.
struct SodiumSigner {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
  std::array<uint8_t, 64> secret_key{};

  std::string public_key_base64() const;
  // `global_message_suffix` is appended to the trusted comment for the
  // global signature only, to make a broken one.
  std::string sign_legacy(const std::vector<uint8_t>& data, const std::string& trusted_comment,
                          const std::string& global_message_suffix = "") const;
};

SodiumSigner make_sodium_signer();

std::vector<uint8_t> bytes_of(std::string_view text);

}  // namespace vesk::testing
