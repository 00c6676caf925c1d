/*
 * Tests how build_update_endpoint turns a configured base URL into the update URL, and the steps
 * around it. The endpoint appends a fixed path whose target, arch and current_version placeholders
 * stay percent-encoded after URL parsing. Other checks cover how white space and trailing slashes
 * are trimmed, how URL parser errors come back with a prefix, how require_secure_endpoint accepts
 * only https, how fill_endpoint_placeholders substitutes both encoded and raw placeholders, and
 * which target the running build reports.
 */
#include "lib/update/endpoint.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// URL parsing percent-encodes the braces of the placeholders ("%7B" for "{" and "%7D" for "}"), so
// a parsed endpoint carries them in this form.
constexpr std::string_view kEncodedSuffix =
    "/api/updates/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D";

// An error becomes text with an "error: " prefix, so a failing case shows its message in the
// EXPECT_EQ output.
std::string endpoint_of(std::string_view base) {
  auto endpoint = build_update_endpoint(base);
  return endpoint ? endpoint->href : "error: " + endpoint.error();
}

TEST(UpdateEndpoint, surrounding_white_space_and_trailing_slashes_are_dropped) {
  const std::string bare = endpoint_of("https://game.example");
  EXPECT_EQ(bare, "https://game.example" + std::string(kEncodedSuffix));
  // Leading and trailing white space, multi-byte UTF-8 white space among it, and any number of
  // trailing slashes are removed before the suffix is added.
  for (std::string_view base :
       {" \t\nhttps://game.example///\r\n", "\xE3\x80\x80https://game.example/\xC2\xA0",
        "\xE2\x80\xA8https://game.example\xC2\x85", "https://game.example/"})
    EXPECT_EQ(endpoint_of(base), bare) << base;
}

TEST(UpdateEndpoint, a_base_path_query_or_port_stays_in_front_of_the_suffix) {
  EXPECT_EQ(endpoint_of("https://game.example/v1/"),
            "https://game.example/v1" + std::string(kEncodedSuffix));
  EXPECT_EQ(endpoint_of("https://game.example:8443"),
            "https://game.example:8443" + std::string(kEncodedSuffix));
  // With a query, the parser adds "/" as the path and the suffix is appended after the query,
  // where the braces stay unencoded.
  EXPECT_EQ(endpoint_of("https://game.example?a=1"),
            "https://game.example/?a=1/api/updates/{{target}}/{{arch}}/{{current_version}}");
}

struct EndpointError {
  std::string base;
  std::string message;
};

class UpdateEndpointErrorTest : public ::testing::TestWithParam<EndpointError> {};

TEST_P(UpdateEndpointErrorTest, carries_the_prefix_and_the_parser_message) {
  auto endpoint = build_update_endpoint(GetParam().base);
  ASSERT_FALSE(endpoint.ok()) << endpoint->href;
  // Every parser error is returned after the German prefix "Ungültige Update-URL: ".
  EXPECT_EQ(endpoint.error(), "Ungültige Update-URL: " + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, UpdateEndpointErrorTest,
    ::testing::Values(EndpointError{"", "relative URL without a base"},
                      EndpointError{" \n\t\r ", "relative URL without a base"},
                      EndpointError{"game.example", "relative URL without a base"},
                      EndpointError{"127.0.0.1:8080", "relative URL without a base"},
                      EndpointError{"https://:8443", "empty host"},
                      EndpointError{"https://game.example:70000", "invalid port number"},
                      EndpointError{"https://300.1.1.1", "invalid IPv4 address"},
                      EndpointError{"https://[fe80::1", "invalid IPv6 address"},
                      EndpointError{"https://game server.example", "invalid domain character"},
                      EndpointError{"https://xn--a.example", "invalid international domain name"}));

TEST(UpdateEndpoint, only_https_passes_the_secure_rule) {
  // Each of these bases parses, even "localhost:8080", but fails the secure rule with the same
  // message.
  for (std::string_view base : {"http://game.example", "localhost:8080", "ftp://game.example"}) {
    auto endpoint = build_update_endpoint(base);
    ASSERT_TRUE(endpoint.ok()) << base;
    auto secure = require_secure_endpoint(*endpoint);
    ASSERT_FALSE(secure.ok()) << base;
    EXPECT_EQ(secure.error(),
              "The configured updater endpoint must use a secure protocol like `https`.");
  }
  EXPECT_TRUE(require_secure_endpoint(*build_update_endpoint("https://game.example")).ok());
}

TEST(UpdateEndpoint, placeholders_are_filled_in_both_forms) {
  UpdateTarget target{"windows", "x86_64", "1.0.0+build.5", "nsis"};
  // The "+" of the build part is percent-encoded as "%2B" when filled in, and encoded placeholders
  // are replaced just like raw ones.
  EXPECT_EQ(fill_endpoint_placeholders(endpoint_of("https://h"), target),
            "https://h/api/updates/windows/x86_64/1.0.0%2Bbuild.5");
  EXPECT_EQ(fill_endpoint_placeholders(endpoint_of("https://h?x"), target),
            "https://h/?x/api/updates/windows/x86_64/1.0.0%2Bbuild.5");
  // {{bundle_type}} takes the target's installer kind.
  EXPECT_EQ(fill_endpoint_placeholders("https://h/{{bundle_type}}", target), "https://h/nsis");
}

TEST(UpdateEndpoint, the_running_target_names_this_platform) {
  // The expected values depend on how this test binary was built: x86_64 and version 0.1.21.
  UpdateTarget target = current_update_target();
#ifdef _WIN32
  EXPECT_EQ(target.target, "windows");
  EXPECT_EQ(target.installer_kind, "nsis");
#else
  EXPECT_EQ(target.target, "linux");
#endif
  EXPECT_EQ(target.arch, "x86_64");
  EXPECT_EQ(target.current_version, "0.1.21");
}

}  // namespace
}  // namespace vesk
