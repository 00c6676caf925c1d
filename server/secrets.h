// Secrets and codes of a run: random run tokens, recovery secrets, read
// tokens and the public and friend codes, their hashes and comparison.
//
//   std::string token = make_secret();            // 256 random bits, hex
//   std::string hash = hash_secret(token);        // what the store keeps
//   bool same = secrets_equal(hash, stored_hash); // constant time
//
// All functions are safe on any thread (libsodium is initialised once).
#pragma once

#include <string>
#include <string_view>

namespace vesk::game {

// Initialises libsodium; returns false when the system generator is unusable.
bool init_secrets();

// 32 bytes from the system's secure generator as 64 lower-case hex digits.
std::string make_secret();

// A run id: 16 random bytes as 32 hex digits.
std::string make_run_id();

// "{prefix}-XXXX-XXXX" with upper-case letters and digits (no 0, O, 1, I).
std::string make_code(std::string_view prefix);

// SHA-256 of the text, 32 raw bytes.
std::string hash_secret(std::string_view secret);

// Compares two equally long byte strings in constant time.
bool secrets_equal(std::string_view left, std::string_view right);

}  // namespace vesk::game
