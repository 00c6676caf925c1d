/*
 * Makes signing material for the updater tests. Minisign key pairs and prehashed signatures come
 * from running the minisign tool on files in a given directory. Legacy "Ed" keys and signatures
 * are assembled by hand from a libsodium Ed25519 key pair and a random key id. Every key and
 * signature is returned as Base64 of its whole file text, which is the form
 * verify_package_signature and the parsers read.
 */
#include "test_signing.h"

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "lib/update/minisign_format.h"

namespace vesk::testing {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reading in binary mode keeps the file's bytes exactly, line ends included.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void run(const std::string& command) {
  // The command's output is discarded; any nonzero exit status throws with the command text.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("command failed: " + command);
}

std::string base64_text(std::string_view text) {
  return encode_base64(bytes_of(text));
}

}  // namespace

std::vector<uint8_t> bytes_of(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TestSigner make_minisign_signer(const std::filesystem::path& dir) {
  TestSigner signer;
  signer.dir = dir;
  signer.secret_key = dir / "release.key";
  const auto public_key = dir / "release.pub";
  // The key pair is written without a password and overwrites any earlier files in dir; only the
  // public key is read back.
  run("minisign -G -W -f -p '" + public_key.string() + "' -s '" + signer.secret_key.string() + "'");
  signer.public_key_base64 = base64_text(read_text(public_key));
  return signer;
}

std::string TestSigner::sign(const std::vector<uint8_t>& data,
                             const std::string& trusted_comment) const {
  // Every call rewrites the same two files in dir, so signings with one signer must not run at the
  // same time.
  const auto file = dir / "package.bin";
  const auto sig = dir / "package.bin.minisig";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
  }
  // The trusted comment is placed inside single quotes in a shell command, so it must not contain
  // a single quote.
  run("minisign -S -s '" + secret_key.string() + "' -m '" + file.string() + "' -x '" +
      sig.string() + "' -t '" + trusted_comment + "'");
  return base64_text(read_text(sig));
}

SodiumSigner make_sodium_signer() {
  // sodium_init must succeed before the key and random-number calls below.
  if (sodium_init() < 0)
    throw std::runtime_error("sodium_init failed");
  SodiumSigner signer;
  // The key id is random and not derived from the key, so tests can copy it onto another signer.
  randombytes_buf(signer.key_id.data(), signer.key_id.size());
  crypto_sign_keypair(signer.public_key.data(), signer.secret_key.data());
  return signer;
}

std::string SodiumSigner::public_key_base64() const {
  // The key line holds the "Ed" tag, then the key id, then the public key.
  std::vector<uint8_t> raw = {'E', 'd'};
  raw.insert(raw.end(), key_id.begin(), key_id.end());
  raw.insert(raw.end(), public_key.begin(), public_key.end());
  return base64_text("untrusted comment: test key\n" + encode_base64(raw) + "\n");
}

std::string SodiumSigner::sign_legacy(const std::vector<uint8_t>& data,
                                      const std::string& trusted_comment,
                                      const std::string& global_message_suffix) const {
  std::array<uint8_t, 64> signature{};
  // The legacy form signs the raw data itself, not a hash of it.
  crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key.data());
  std::vector<uint8_t> global_message(signature.begin(), signature.end());
  std::string comment = trusted_comment + global_message_suffix;
  // The global signature covers the data signature followed by the trusted comment plus the
  // suffix. Only the bare comment is written to the file, so any nonempty suffix makes the global
  // signature fail to verify.
  global_message.insert(global_message.end(), comment.begin(), comment.end());
  std::vector<uint8_t> global(64);
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                       secret_key.data());
  // The signature line holds the "Ed" tag, the key id and the 64-byte data signature.
  std::vector<uint8_t> line = {'E', 'd'};
  line.insert(line.end(), key_id.begin(), key_id.end());
  line.insert(line.end(), signature.begin(), signature.end());
  return base64_text("untrusted comment: test signature\n" + encode_base64(line) +
                     "\ntrusted comment: " + trusted_comment + "\n" + encode_base64(global) + "\n");
}

}  // namespace vesk::testing
