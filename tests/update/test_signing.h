// Signing keys and minisign signatures made by the tests with the minisign
// tool (a Linux program, started under Wine as well): the prehashed "ED" and
// the legacy "Ed" form, and variants of a good signature for the checks.
//
//   TestSigner signer = make_minisign_signer(make_temp_dir());
//   std::string sig = signer.sign(package, "version:0.2.0");   // Base64 of the .minisig
//
// Test threads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host_tools.h"

namespace vesk::testing {

enum class SignatureForm { Prehashed = 1, Legacy };

struct TestSigner {
  std::string public_key_base64;     // Base64 of the public-key file
  std::filesystem::path secret_key;  // minisign secret-key file
  std::filesystem::path dir;

  // Base64 of a .minisig file made by the minisign tool.
  std::string sign(const std::vector<uint8_t>& data, const std::string& trusted_comment,
                   SignatureForm form = SignatureForm::Prehashed) const;
};

TestSigner make_minisign_signer(const std::filesystem::path& dir);

// `signature` with its trusted comment extended after signing.
std::string with_trusted_comment_suffix(const std::string& signature, std::string_view suffix);
// `signature` claiming to be made by `owner`'s key (its key id swapped).
std::string with_key_id_of(const std::string& signature, const TestSigner& owner);

std::vector<uint8_t> bytes_of(std::string_view text);

}  // namespace vesk::testing
