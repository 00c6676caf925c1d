/*
 * Tests semantic version parsing, comparison and formatting. A parameterised suite checks that
 * each pair compares as lower before higher in both directions, so a result that is merely nonzero
 * in one direction is caught. Further tests check that equal texts compare as zero and format back
 * unchanged, and that malformed texts are refused.
 */
#include "lib/update/semver.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct Order {
  std::string lower;
  std::string higher;
};

class SemverOrderTest : public ::testing::TestWithParam<Order> {};

TEST_P(SemverOrderTest, ranks_lower_below_higher) {
  auto a = parse_semver(GetParam().lower);
  auto b = parse_semver(GetParam().higher);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_LT(compare_semver(*a, *b), 0);
  EXPECT_GT(compare_semver(*b, *a), 0);
}

// Numeric parts compare by value (9 below 21, 2 below 11), a prerelease ranks below its release,
// numeric identifiers rank below alphanumeric ones, and a shorter identifier list ranks first.
// Build metadata also takes part in ordering here: "1.0.0" ranks below "1.0.0+build", and build
// identifiers compare like prerelease ones.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SemverOrderTest,
    ::testing::Values(Order{"0.1.21", "0.2.0"}, Order{"0.1.9", "0.1.21"}, Order{"0.9.9", "1.0.0"},
                      Order{"1.0.0-alpha", "1.0.0"}, Order{"1.0.0-alpha", "1.0.0-alpha.1"},
                      Order{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                      Order{"1.0.0-beta.2", "1.0.0-beta.11"}, Order{"1.0.0-rc.1", "1.0.0"},
                      Order{"1.0.0-11", "1.0.0-a"}, Order{"1.0.0", "1.0.0+build"},
                      Order{"1.0.0+build.2", "1.0.0+build.11"}, Order{"1.0.0+b", "1.0.0+b.1"}));

TEST(Semver, equal_versions_compare_equal_and_format_back) {
  for (std::string_view text : {"0.1.21", "1.2.3-rc.1+sha.5", "10.20.30"}) {
    auto a = parse_semver(text), b = parse_semver(text);
    ASSERT_TRUE(a.ok()) << text;
    EXPECT_EQ(compare_semver(*a, *b), 0);
    // Formatting rebuilds the exact input, including prerelease and build parts.
    EXPECT_EQ(format_semver(*a), text);
  }
}

TEST(Semver, malformed_versions_are_refused) {
  // These cover leading zeros, empty or missing identifiers, a "v" prefix, trailing white space, a
  // non-numeric part and a major version too large for its field.
  for (std::string_view text :
       {"", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "v1.0.0", "1.0.0+", "1.0.0-a..b",
        "1.x.0", "1.0.0 ", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(text).ok()) << text;
}

}  // namespace
}  // namespace vesk
