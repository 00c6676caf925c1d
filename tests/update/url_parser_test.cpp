/*
 * Checks parse_absolute_url in two parameterized suites: inputs that must serialize to an exact
 * href, and inputs that must fail with one of the parser's exported message constants. A separate
 * test covers punycode_encode and punycode_decode on an RFC 3492 sample, the host used by the URL
 * cases, and two broken inputs.
 */
#include "lib/update/url_parser.h"

#include <gtest/gtest.h>

#include "lib/update/idna.h"

namespace vesk {
namespace {

// An input and the href it must serialize to.
struct ParseCase {
  std::string input;
  std::string href;
};

class UrlParsesTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParsesTest, serializes_as_the_standard_does) {
  auto url = parse_absolute_url(GetParam().input);
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->href, GetParam().href);
}

// These cases cover lowercasing; dropping https's default port 443 while keeping 80 (00080 becomes
// 80); backslashes read as slashes; dot segments, including %2e forms; and percent-encoding that
// differs between path, query and fragment. They also cover hex and octal IPv4, IPv6 lowercasing
// and zero compression, punycode hosts, opaque hosts for unknown schemes, and stripping of outer
// spaces and inner tabs and newlines.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlParsesTest,
    ::testing::Values(ParseCase{"HTTPS://Game.Example:443/a", "https://game.example/a"},
                      ParseCase{"https://game.example:8443", "https://game.example:8443/"},
                      ParseCase{"https://game.example:00080/x", "https://game.example:80/x"},
                      ParseCase{"https://u:p@h/x", "https://u:p@h/x"},
                      ParseCase{"https:\\\\h\\a\\b", "https://h/a/b"},
                      ParseCase{"https:h/x", "https://h/x"},
                      ParseCase{"https://h/a/./b/../c/%2e%2E/d", "https://h/a/d"},
                      ParseCase{"https://h/a/..", "https://h/"},
                      ParseCase{"https://h/{x} y", "https://h/%7Bx%7D%20y"},
                      ParseCase{"https://h/p?q={x}'#f{`}", "https://h/p?q={x}%27#f{%60}"},
                      ParseCase{"https://h/\xC3\xA4", "https://h/%C3%A4"},
                      ParseCase{"https://127.0.0.1:9000/", "https://127.0.0.1:9000/"},
                      ParseCase{"https://0x7f.1/", "https://127.0.0.1/"},
                      ParseCase{"https://017700000001/", "https://127.0.0.1/"},
                      ParseCase{"https://1.2.3.4./", "https://1.2.3.4/"},
                      ParseCase{"https://[::1]:8443/", "https://[::1]:8443/"},
                      ParseCase{"https://[2001:DB8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
                      ParseCase{"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
                      ParseCase{"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
                      ParseCase{"https://b\xC3\xBC"
                                "cher.example/",
                                "https://xn--bcher-kva.example/"},
                      ParseCase{"https://B\xC3\x9C"
                                "CHER.example/",
                                "https://xn--bcher-kva.example/"},
                      ParseCase{"https://\xEF\xBC\xA5\xEF\xBC\xB8\xE3\x80\x82"
                                "com/",
                                "https://ex.com/"},
                      ParseCase{"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
                      ParseCase{"https://%67ame.example/", "https://game.example/"},
                      ParseCase{"localhost:8080/x", "localhost:8080/x"},
                      ParseCase{"foo://H%41st/p", "foo://H%41st/p"},
                      ParseCase{"foo:///p", "foo:///p"},
                      ParseCase{"file:///C:/x/../y", "file:///C:/y"},
                      ParseCase{"  https://h/\t\na  ", "https://h/a"}));

// The message is a view of one of the parser's constants, which outlive the test.
struct FailCase {
  std::string input;
  std::string_view message;
};

class UrlFailsTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(UrlFailsTest, reports_the_parser_message) {
  auto url = parse_absolute_url(GetParam().input);
  // url-> is only read when the parse wrongly succeeded, to show the href it produced.
  ASSERT_FALSE(url.ok()) << url->href;
  EXPECT_EQ(url.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlFailsTest,
    ::testing::Values(
        FailCase{"", kUrlRelativeWithoutBase}, FailCase{"game.example/x", kUrlRelativeWithoutBase},
        FailCase{"127.0.0.1:8080/x", kUrlRelativeWithoutBase},
        FailCase{"/api", kUrlRelativeWithoutBase}, FailCase{"https://", kUrlEmptyHost},
        FailCase{"https://:8443/", kUrlEmptyHost}, FailCase{"https://user@/x", kUrlEmptyHost},
        FailCase{"https://h:65536/", kUrlInvalidPort}, FailCase{"https://h:8x/", kUrlInvalidPort},
        FailCase{"foo://h:-1/", kUrlInvalidPort}, FailCase{"https://256.0.0.1/", kUrlInvalidIpv4},
        FailCase{"https://1.2.3.4.5/", kUrlInvalidIpv4},
        FailCase{"https://a.0x1g.9/", kUrlInvalidIpv4}, FailCase{"https://[::1/", kUrlInvalidIpv6},
        FailCase{"https://[1:2:3:4:5:6:7:8:9]/", kUrlInvalidIpv6},
        FailCase{"https://[::1::2]/", kUrlInvalidIpv6},
        FailCase{"https://[::1.2.3.256]/", kUrlInvalidIpv6},
        FailCase{"foo://[zz]/", kUrlInvalidIpv6},
        FailCase{"https://game example/", kUrlInvalidDomainCharacter},
        FailCase{"https://a<b/", kUrlInvalidDomainCharacter},
        FailCase{"https://a%00b/", kUrlInvalidDomainCharacter},
        FailCase{"https://a^b/", kUrlInvalidDomainCharacter},
        FailCase{"foo://a b/", kUrlInvalidDomainCharacter},
        FailCase{"https://xn--a.example/", kUrlInvalidDomain},
        FailCase{"https://ex\xE2\x80\x8D"
                 "ample/",
                 kUrlInvalidDomain},
        FailCase{"https://%FF.example/", kUrlInvalidDomain},
        FailCase{"https://\xC2\xAD/", kUrlInvalidDomain}));

// Encoding and decoding the sample must be inverse. Decoding must refuse a run of digits too large
// to hold and a character outside the Punycode digit set.
TEST(Punycode, round_trips_the_rfc_sample_and_refuses_broken_input) {
  // RFC 3492 sample (A): Arabic (Egyptian).
  std::u32string arabic =
      U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648"
      U"\u0634\u0639\u0631\u0628\u064A\u061F";
  EXPECT_EQ(punycode_encode(arabic), "egbpdaj6bu4bxfgehfvwxn");
  EXPECT_EQ(punycode_decode("egbpdaj6bu4bxfgehfvwxn"), arabic);
  EXPECT_EQ(punycode_encode(U"b\u00FCcher"), "bcher-kva");
  EXPECT_FALSE(punycode_decode("99999999999999"));
  EXPECT_FALSE(punycode_decode("a-!"));
}

}  // namespace
}  // namespace vesk
