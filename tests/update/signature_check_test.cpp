/*
 * Tests verify_package_signature against minisign signatures made by the tool and legacy
 * signatures assembled with libsodium. Each case passes the public key and the signature as Base64
 * of their whole files, along with the package bytes and the expected version. A valid signature,
 * or one whose trusted comment lacks a version, passes. A changed package, a foreign key, a
 * version mismatch, a broken global signature, a copied key id and unusable inputs each fail, most
 * of them with a distinct message.
 */
#include "lib/update/signature_check.h"

#include <gtest/gtest.h>

#include "lib/update/minisign_format.h"
#include "test_https_server.h"
#include "test_signing.h"

namespace vesk {
namespace {

using testing::bytes_of;

class SignatureCheckTest : public ::testing::Test {
 protected:
  // The key pair is made once for the whole suite and shared by its tests; TearDownTestSuite
  // deletes it, so no test may keep the pointer.
  static void SetUpTestSuite() {
    signer = new testing::TestSigner(testing::make_minisign_signer(testing::make_temp_dir()));
  }
  static void TearDownTestSuite() { delete signer; }
  static testing::TestSigner* signer;
  const std::vector<uint8_t> package = bytes_of("#!/bin/sh\necho installer\n");
};
testing::TestSigner* SignatureCheckTest::signer = nullptr;

TEST_F(SignatureCheckTest, accepts_a_prehashed_signature_of_the_minisign_tool) {
  auto sig = signer->sign(package, "timestamp:1700000000\tfile:app\tversion:0.2.0");
  EXPECT_TRUE(verify_package_signature(signer->public_key_base64, sig, package, "0.2.0").ok());
  // A trusted comment without a version field is still accepted; the version is compared only when
  // the comment names one.
  auto no_version = signer->sign(package, "timestamp:1700000000\tfile:app");
  EXPECT_TRUE(
      verify_package_signature(signer->public_key_base64, no_version, package, "0.2.0").ok());
}

TEST_F(SignatureCheckTest, refuses_a_changed_package_another_key_or_another_version) {
  auto sig = signer->sign(package, "version:0.2.0");
  auto changed = package;
  // Flipping the lowest bit of the last byte is enough to make the signature check fail.
  changed.back() ^= 1;
  auto tampered = verify_package_signature(signer->public_key_base64, sig, changed, "0.2.0");
  EXPECT_EQ(tampered.error(), "the package signature is not valid");

  auto other = testing::make_minisign_signer(testing::make_temp_dir());
  // The signature's key id differs from the other key's, so the key-id check reports this before
  // any signature is verified.
  auto foreign = verify_package_signature(other.public_key_base64, sig, package, "0.2.0");
  EXPECT_EQ(foreign.error(),
            "the signature was made with another key than the configured public key");

  // The signature is valid but names 0.2.0, so asking for 0.3.0 is refused with both versions in
  // the message.
  auto version = verify_package_signature(signer->public_key_base64, sig, package, "0.3.0");
  EXPECT_EQ(version.error(), "the signature names version 0.2.0, not 0.3.0");
}

TEST(SignatureCheck, legacy_signatures_and_their_global_signature) {
  auto signer = testing::make_sodium_signer();
  auto package = bytes_of("payload");
  auto good = signer.sign_legacy(package, "version:1.0.0");
  EXPECT_TRUE(verify_package_signature(signer.public_key_base64(), good, package, "1.0.0").ok());

  // A trusted comment changed after signing breaks the global signature.
  auto broken = signer.sign_legacy(package, "version:1.0.0", "x");
  auto result = verify_package_signature(signer.public_key_base64(), broken, package, "1.0.0");
  EXPECT_EQ(result.error(), "the signature's trusted comment is not valid");

  // Same key id, other key: the signature itself fails.
  auto impostor = testing::make_sodium_signer();
  // With the key id copied, the id check passes and the failure has to come from verifying the
  // Ed25519 signature itself.
  impostor.key_id = signer.key_id;
  auto forged = impostor.sign_legacy(package, "version:1.0.0");
  EXPECT_EQ(verify_package_signature(signer.public_key_base64(), forged, package, "1.0.0").error(),
            "the package signature is not valid");
}

TEST(SignatureCheck, an_unusable_key_or_signature_fails) {
  auto signer = testing::make_sodium_signer();
  auto package = bytes_of("payload");
  auto good = signer.sign_legacy(package, "c");
  // An empty key, an empty signature and a signature that is not Base64 each fail, whatever the
  // other arguments are.
  EXPECT_FALSE(verify_package_signature("", good, package, "1.0.0").ok());
  EXPECT_FALSE(verify_package_signature(signer.public_key_base64(), "", package, "1.0.0").ok());
  EXPECT_FALSE(verify_package_signature(signer.public_key_base64(), "%%%", package, "1.0.0").ok());
}

}  // namespace
}  // namespace vesk
