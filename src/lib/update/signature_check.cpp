/*
 * Checks a downloaded package in a fixed order. It initialises libsodium and parses the public key
 * and signature. It requires matching key ids, then verifies the Ed25519 signature over the
 * package or its BLAKE2b-512 hash. It then checks the global signature binding the trusted
 * comment. Finally, if the comment names a version, that version must match the release. The first
 * failing step returns its error.
 */
#include "lib/update/signature_check.h"

#include <sodium.h>

#include <string>

#include "lib/update/minisign_format.h"
#include "lib/update/semver.h"

namespace vesk {

Result<void> verify_package_signature(std::string_view public_key_base64,
                                      std::string_view signature_base64,
                                      const std::vector<uint8_t>& package,
                                      std::string_view release_version) {
  if (sodium_init() < 0)
    return make_error("the signature library could not be initialised");
  auto key = parse_minisign_public_key(public_key_base64);
  if (!key)
    return make_error(key.error());
  auto sig = parse_minisign_signature(signature_base64);
  if (!sig)
    return make_error(sig.error());
  if (sig->key_id != key->key_id)
    return make_error("the signature was made with another key than the configured public key");

  int verified = -1;
  if (sig->algorithm == SignatureAlgorithm::Prehashed) {
    // crypto_generichash_BYTES_MAX is 64 bytes, so this is the unkeyed BLAKE2b-512 hash of the
    // whole package that "ED" signatures sign.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, package.data(), package.size(), nullptr, 0);
    verified =
        crypto_sign_verify_detached(sig->signature.data(), hash, sizeof hash, key->key.data());
  } else {
    verified = crypto_sign_verify_detached(sig->signature.data(), package.data(), package.size(),
                                           key->key.data());
  }
  if (verified != 0)
    return make_error("the package signature is not valid");

  // The global signature covers the 64 signature bytes followed by the trusted comment text.
  std::vector<uint8_t> global(sig->signature.begin(), sig->signature.end());
  global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (crypto_sign_verify_detached(sig->global_signature.data(), global.data(), global.size(),
                                  key->key.data()) != 0)
    return make_error("the signature's trusted comment is not valid");

  // A trusted comment without a "version:" field skips the version check.
  if (auto signed_version = trusted_comment_version(sig->trusted_comment)) {
    auto a = parse_semver(*signed_version);
    auto b = parse_semver(release_version);
    // Both versions must parse and be equal including build metadata; an unparsable version on
    // either side fails.
    if (!a || !b || compare_semver(*a, *b) != 0 || format_semver(*a) != format_semver(*b))
      return make_error("the signature names version " + *signed_version + ", not " +
                        std::string(release_version));
  }
  return success();
}

}  // namespace vesk
