/*
 * Tests the minisign file parsers and the Base64 codec they depend on. Each parser takes Base64 of
 * a whole key or signature file, untrusted comment line included, so base64_of wraps text from the
 * minisign tool before parsing. The tests check that a key and a signature made by the tool agree
 * on the key id, that the product's built-in key parses, that malformed or mislabelled files are
 * refused, that Base64 round-trips and rejects bad padding, and how the version field is read from
 * a trusted comment.
 */
#include "lib/update/minisign_format.h"

#include <gtest/gtest.h>

#include "lib/runtime/update_signing_key.h"

namespace vesk {
namespace {

// Made with the minisign tool (0.11): `minisign -G -W`, then
// `minisign -S -t "version:0.2.0"` over "hello\n".
constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key 1F89DE81BF33A7DA\n"
    "RWTapzO/gd6JH1sctHcbh7PxzPx4IaJDai445QiFrK1yp3CdooTRK1WL\n";
constexpr std::string_view kSignatureFile =
    "untrusted comment: signature from minisign secret key\n"
    "RUTapzO/"
    "gd6JH9T7Q49LbpG+QUmUF4olFmnfp9TOxgTtajxfX1KysQX7dygVp4oFOgblDAtFc30c+K62AfMqP+fi1I4UKGyqog0=\n"
    "trusted comment: version:0.2.0\n"
    "ppw8fUnhNPY9cZHjKYGyv4XTaWK2nJMgd61hxcrafX73ife6oJfgq0iyhb0Hc7fXjTz+eyYFluixIo/I9EvMDA==\n";

// The parsers read Base64 of the file text, not the text itself, so every test input passes
// through here first.
std::string base64_of(std::string_view text) {
  return encode_base64(std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(MinisignFormat, reads_a_key_and_a_signature_made_by_the_minisign_tool) {
  auto key = parse_minisign_public_key(base64_of(kPublicKeyFile));
  ASSERT_TRUE(key.ok()) << key.error();
  // The tool prints the key id as a little-endian number.
  const std::array<uint8_t, 8> id = {0xDA, 0xA7, 0x33, 0xBF, 0x81, 0xDE, 0x89, 0x1F};
  EXPECT_EQ(key->key_id, id);
  auto sig = parse_minisign_signature(base64_of(kSignatureFile));
  ASSERT_TRUE(sig.ok()) << sig.error();
  // Signatures made by the tool with -S use the prehashed form, which is what the parser reports
  // here.
  EXPECT_EQ(sig->algorithm, SignatureAlgorithm::Prehashed);
  EXPECT_EQ(sig->key_id, id);
  EXPECT_EQ(sig->trusted_comment, "version:0.2.0");
}

// kUpdatePublicKey is passed as it is, so it must already be the Base64 of a whole public-key
// file, and its id has a fixed expected value.
TEST(MinisignFormat, the_product_key_is_a_valid_public_key) {
  auto key = parse_minisign_public_key(kUpdatePublicKey);
  ASSERT_TRUE(key.ok()) << key.error();
  const std::array<uint8_t, 8> id = {0x14, 0x46, 0x7F, 0xA0, 0xB2, 0x2D, 0xBD, 0x10};
  EXPECT_EQ(key->key_id, id);
}

TEST(MinisignFormat, broken_files_are_refused) {
  std::string sig(kSignatureFile);
  // These three inputs fail both parsers: an empty string, characters outside the Base64 alphabet,
  // and seven characters, which is not a multiple of four.
  for (std::string_view bad : {"", "not base64!", "dGV4dA="}) {
    EXPECT_FALSE(parse_minisign_public_key(bad).ok()) << bad;
    EXPECT_FALSE(parse_minisign_signature(bad).ok()) << bad;
  }
  // A bare key line without the untrusted comment line above it is refused.
  EXPECT_FALSE(parse_minisign_public_key(
                   base64_of("RWTapzO/gd6JH1sctHcbh7PxzPx4IaJDai445QiFrK1yp3CdooTRK1WL\n"))
                   .ok());
  // A key line far shorter than a whole key is refused even with its comment line present.
  EXPECT_FALSE(parse_minisign_public_key(base64_of("untrusted comment: x\nRWTapzO/gd6J\n")).ok());
  // A public-key file is not accepted where a signature file is expected.
  EXPECT_FALSE(parse_minisign_signature(base64_of(kPublicKeyFile)).ok());
  std::string no_trusted = sig;
  // The label is 17 characters long; replacing it drops the "trusted comment: " prefix the parser
  // looks for.
  no_trusted.replace(no_trusted.find("trusted comment: "), 17, "comment: ");
  EXPECT_FALSE(parse_minisign_signature(base64_of(no_trusted)).ok());
  std::string other_algorithm = sig;
  other_algorithm.replace(other_algorithm.find("RUTa"), 4, "RVTa");  // "EU"
  EXPECT_FALSE(parse_minisign_signature(base64_of(other_algorithm)).ok());
}

TEST(MinisignFormat, base64_round_trips_and_rejects_bad_padding) {
  // Inputs of length zero to six cover every remainder modulo three, and so each padding case.
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
    EXPECT_EQ(decode_base64(base64_of(text)), std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(base64_of("foobar"), "Zm9vYmFy");
  // Padding in the middle, data after padding, and a length of three are each refused.
  EXPECT_FALSE(decode_base64("Zm=v"));
  EXPECT_FALSE(decode_base64("Zg==Zg=="));
  EXPECT_FALSE(decode_base64("Zm9"));
}

TEST(MinisignFormat, finds_the_version_field_of_a_trusted_comment) {
  // The version field may stand anywhere among tab-separated fields, and its value is taken whole,
  // prerelease included.
  EXPECT_EQ(trusted_comment_version("timestamp:1700000000\tfile:app.run\tversion:0.2.0"), "0.2.0");
  EXPECT_EQ(trusted_comment_version("version:1.0.0-rc.1"), "1.0.0-rc.1");
  EXPECT_EQ(trusted_comment_version("timestamp:1700000000\tfile:app.run"), std::nullopt);
  // A line without a "version:" field yields nullopt; text merely containing "version" with a
  // space after the colon does not count.
  EXPECT_EQ(trusted_comment_version("my version: 2"), std::nullopt);
}

}  // namespace
}  // namespace vesk
