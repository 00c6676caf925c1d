#include "secrets.h"

#include <sodium.h>

#include <array>

namespace vesk::game {

namespace {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

std::string random_hex(size_t byte_count) {
  std::string bytes(byte_count, '\0');
  randombytes_buf(bytes.data(), bytes.size());
  std::string hex(byte_count * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
  hex.pop_back();
  return hex;
}

}  // namespace

bool init_secrets() {
  return sodium_init() >= 0;
}

std::string make_secret() {
  return random_hex(32);
}

std::string make_run_id() {
  return random_hex(16);
}

std::string make_code(std::string_view prefix) {
  std::string code(prefix);
  for (int group = 0; group < 2; ++group) {
    code += '-';
    for (int i = 0; i < 4; ++i) {
      code += kCodeAlphabet[randombytes_uniform(static_cast<uint32_t>(kCodeAlphabet.size()))];
    }
  }
  return code;
}

std::string hash_secret(std::string_view secret) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(secret.data()),
                     secret.size());
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

bool secrets_equal(std::string_view left, std::string_view right) {
  if (left.size() != right.size() || left.empty()) {
    return false;
  }
  return sodium_memcmp(left.data(), right.data(), left.size()) == 0;
}

}  // namespace vesk::game
