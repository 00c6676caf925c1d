// The minisign file formats the updater reads: a public-key file (comment
// line and key line) and a signature file (comment, signature line, trusted
// comment, global signature), each handed over as Base64 of the whole file.
//
//   auto key = parse_minisign_public_key(kUpdatePublicKey);
//   auto sig = parse_minisign_signature(release.build.signature);
//   // verify with libsodium: see update/signature_check.h
//
// Pure code, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace vesk {

enum class SignatureAlgorithm {
  Legacy = 1,  // "Ed": Ed25519 over the message itself
  Prehashed,   // "ED": Ed25519 over the BLAKE2b-512 hash of the message
};

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Legacy;
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // the text behind "trusted comment: "
  std::array<uint8_t, 64> global_signature{};
};

// Standard Base64 with padding; none for any other text.
std::optional<std::vector<uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(const std::vector<uint8_t>& bytes);

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);
Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file);

// The value of the trusted comment's "version:" field, when it has one.
std::optional<std::string> trusted_comment_version(std::string_view trusted_comment);

}  // namespace vesk
