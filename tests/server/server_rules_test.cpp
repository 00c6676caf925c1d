// Pure rules of the game server, by table: the experience curve, release
// version order, the per-address rate limit and target decoding.
#include <gtest/gtest.h>

#include "level_curve.h"
#include "rate_limiter.h"
#include "releases.h"
#include "router.h"

namespace vesk::game {
namespace {

struct CurveCase {
  int64_t xp, level, in_level, for_next;
};

class LevelCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(LevelCurve, xp_maps_to_level_and_progress) {
  const auto& c = GetParam();
  const auto progress = level_progress(c.xp);
  EXPECT_EQ(progress.level, c.level);
  EXPECT_EQ(progress.xp_in_level, c.in_level);
  EXPECT_EQ(progress.xp_for_next, c.for_next);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, LevelCurve,
                         ::testing::Values(CurveCase{0, 1, 0, 100}, CurveCase{99, 1, 99, 100},
                                           CurveCase{100, 2, 0, 150}, CurveCase{249, 2, 149, 150},
                                           CurveCase{250, 3, 0, 200}, CurveCase{-5, 1, 0, 100}));

TEST(ReleaseVersions, semantic_version_precedence) {
  const std::vector<std::string> ascending = {
      "0.1.9",         "0.1.21-alpha",   "0.1.21-alpha.1", "0.1.21-alpha.beta",
      "0.1.21-beta.2", "0.1.21-beta.11", "0.1.21-rc.1",    "0.1.21",
      "0.2.0",         "1.0.0"};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto low = parse_semver(ascending[i]);
    auto high = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(low && high) << ascending[i];
    EXPECT_LT(compare_semver(*low, *high), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(compare_semver(*high, *low), 0);
  }
  EXPECT_EQ(compare_semver(*parse_semver("0.1.21+build.5"), *parse_semver("0.1.21")), 0);
  for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1.2.3.4", "v1.2.3"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
  for (const char* bad : {"", "..", "a/b", "win dows", "x86_64\n"}) {
    EXPECT_FALSE(is_safe_release_name(bad)) << bad;
  }
}

TEST(RateLimiter, burst_then_wait_per_address) {
  RateLimiter limiter(RateLimit{3, 2000});
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(limiter.take("a", 1000));
  }
  auto wait_s = limiter.take("a", 1000);
  ASSERT_TRUE(wait_s);
  EXPECT_EQ(*wait_s, 2);
  EXPECT_FALSE(limiter.take("b", 1000));  // other addresses are not affected
  EXPECT_TRUE(limiter.take("a", 2500));   // 1.5 s refill one request
  EXPECT_FALSE(limiter.take("a", 3000));  // 2 s after the last take
}

TEST(Router, target_decoding_keeps_encoded_slashes_inside_a_segment) {
  auto request =
      decode_target(RawRequest{"GET", "/api/visit/PUB%2FA%20B?version=v%201&x", "", "", ""});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->path, (std::vector<std::string>{"api", "visit", "PUB/A B"}));
  EXPECT_EQ(request->query.at("version"), "v 1");
  EXPECT_EQ(request->query.at("x"), "");
  EXPECT_FALSE(decode_target(RawRequest{"GET", "/api/visit/%4", "", "", ""}));
  EXPECT_FALSE(decode_target(RawRequest{"GET", "api", "", "", ""}));
  auto bearer = decode_target(RawRequest{"GET", "/api/runs/me", "Bearer abc ", "", ""});
  EXPECT_EQ(bearer->bearer_token, "abc");
  EXPECT_EQ(decode_target(RawRequest{"GET", "/", "Basic abc", "", ""})->bearer_token, "");
}

}  // namespace
}  // namespace vesk::game
