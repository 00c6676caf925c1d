#include "lib/update/signature_check.h"

#include <string>

#include "lib/update/minisign_format.h"
#include "lib/update/semver.h"
#include "lib/update/signature_crypto.h"

namespace vesk {

Result<void> verify_package_signature(std::string_view public_key_base64,
                                      std::string_view signature_base64,
                                      const std::vector<uint8_t>& package,
                                      std::string_view release_version) {
  if (auto ready = init_signature_crypto(); !ready)
    return ready;
  auto key = parse_minisign_public_key(public_key_base64);
  if (!key)
    return make_error(key.error());
  auto sig = parse_minisign_signature(signature_base64);
  if (!sig)
    return make_error(sig.error());
  if (sig->key_id != key->key_id)
    return make_error("the signature was made with another key than the configured public key");

  bool verified = false;
  if (sig->algorithm == SignatureAlgorithm::Prehashed) {
    auto hash = blake2b_512(package.data(), package.size());
    verified = ed25519_signature_holds(sig->signature, hash.data(), hash.size(), key->key);
  } else {
    verified = ed25519_signature_holds(sig->signature, package.data(), package.size(), key->key);
  }
  if (!verified)
    return make_error("the package signature is not valid");

  std::vector<uint8_t> global(sig->signature.begin(), sig->signature.end());
  global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (!ed25519_signature_holds(sig->global_signature, global.data(), global.size(), key->key))
    return make_error("the signature's trusted comment is not valid");

  if (auto signed_version = trusted_comment_version(sig->trusted_comment)) {
    auto a = parse_semver(*signed_version);
    auto b = parse_semver(release_version);
    if (!a || !b || compare_semver(*a, *b) != 0 || format_semver(*a) != format_semver(*b))
      return make_error("the signature names version " + *signed_version + ", not " +
                        std::string(release_version));
  }
  return success();
}

}  // namespace vesk
