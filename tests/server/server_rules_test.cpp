// Pure rules of the game server, by table: the experience curve, the lists
// of applied action ids, release version order, the rate limit, target
// decoding and the client's address; and the query plans of the ranking
// lists.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "applied_action_ids.h"
#include "client_address.h"
#include "level_curve.h"
#include "ranking_runs.h"
#include "rate_limiter.h"
#include "releases.h"
#include "router.h"
#include "sqlite_schema.h"
#include "sqlite_store.h"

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

struct AppliedIdsCase {
  const char* what;
  const char* ids;
  const char* added;
  size_t kept;
  const char* after;
};

class AppliedActionIds : public ::testing::TestWithParam<AppliedIdsCase> {};

TEST_P(AppliedActionIds, a_new_id_goes_last_and_the_oldest_beyond_the_kept_go) {
  const auto& c = GetParam();
  const std::string after = with_action_id(c.ids, c.added, c.kept);
  EXPECT_EQ(after, c.after);
  EXPECT_TRUE(holds_action_id(after, c.added));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AppliedActionIds,
    ::testing::Values(
        AppliedIdsCase{"first", "", "1-aaaaa", 3, "1-aaaaa"},
        AppliedIdsCase{"room left", "1-aaaaa", "2-bbbbb", 3, "1-aaaaa 2-bbbbb"},
        AppliedIdsCase{"full", "1-aaaaa 2-bbbbb 3-ccccc", "4-ddddd", 3, "2-bbbbb 3-ccccc 4-ddddd"},
        // Kept fewer than before: only the newest stay.
        AppliedIdsCase{"over full", "1-aaaaa 2-bbbbb 3-ccccc", "4-ddddd", 2, "3-ccccc 4-ddddd"},
        AppliedIdsCase{"one kept", "1-aaaaa 2-bbbbb", "3-ccccc", 1, "3-ccccc"}),
    [](const auto& tested) {
      std::string name = tested.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(AppliedActionIds, an_id_counts_as_held_only_whole) {
  const std::string ids = "1767225600000-k3x9a 1767225600001-aaaaa 12-zzzzz";
  for (const char* held : {"1767225600000-k3x9a", "1767225600001-aaaaa", "12-zzzzz"}) {
    EXPECT_TRUE(holds_action_id(ids, held)) << held;
  }
  for (const char* not_held : {"1767225600000-k3x9", "767225600000-k3x9a", "2-zzzzz", "", " ",
                               "1767225600000-k3x9a 1767225600001-aaaaa"}) {
    EXPECT_FALSE(holds_action_id(ids, not_held)) << not_held;
  }
  EXPECT_FALSE(holds_action_id("", "1-aaaaa"));
}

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

TEST(RateLimiter, keeps_buckets_for_no_more_clients_than_its_bound) {
  RateLimiter limiter(RateLimit{20, 3000}, 100);
  for (int i = 0; i < 10000; ++i) {
    limiter.take("2001:db8:" + std::to_string(i) + "::/64", 1000);
  }
  EXPECT_EQ(limiter.bucket_count(), 100u);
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

struct AddressCase {
  const char* peer;
  const char* forwarded_for;
  const char* client;
};

class ClientAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ClientAddress, forwarded_addresses_count_behind_trusted_proxies_only) {
  const std::vector<std::string> proxies = {"10.0.0.2", "10.0.0.3"};
  EXPECT_EQ(client_address(GetParam().peer, GetParam().forwarded_for, proxies), GetParam().client);
}

INSTANTIATE_TEST_SUITE_P(
    Hops, ClientAddress,
    ::testing::Values(
        AddressCase{"198.51.100.4", "1.2.3.4", "198.51.100.4"},  // not a proxy
        AddressCase{"10.0.0.2", "203.0.113.9", "203.0.113.9"},
        AddressCase{"::ffff:10.0.0.2", "203.0.113.9", "203.0.113.9"},
        AddressCase{"10.0.0.2", "1.1.1.1, 203.0.113.9", "203.0.113.9"},   // spoofed left
        AddressCase{"10.0.0.2", "203.0.113.9, 10.0.0.3", "203.0.113.9"},  // two proxies
        AddressCase{"10.0.0.2", " 2001:DB8::1 ", "2001:db8::1"},
        AddressCase{"10.0.0.2", "", "10.0.0.2"},
        AddressCase{"10.0.0.2", "1.1.1.1, unknown", "10.0.0.2"}));

struct GroupCase {
  const char* address;
  const char* group;
};

void PrintTo(const GroupCase& c, std::ostream* out) {
  *out << c.address;
}

class AddressGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(AddressGroup, ipv6_counts_by_its_64_network_and_ipv4_by_its_address) {
  EXPECT_EQ(address_group(GetParam().address), GetParam().group);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AddressGroup,
                         ::testing::Values(GroupCase{"2001:db8:1:2:a:b:c:d", "2001:db8:1:2::/64"},
                                           GroupCase{"2001:DB8:1:2::ffff", "2001:db8:1:2::/64"},
                                           GroupCase{"2001:db8:1:3::1", "2001:db8:1:3::/64"},
                                           GroupCase{"::1", "::/64"},
                                           GroupCase{"203.0.113.9", "203.0.113.9"},
                                           GroupCase{"::ffff:203.0.113.9", "203.0.113.9"},
                                           GroupCase{"unknown", "unknown"}));

// The ranking lists read a partial index in order and stop at the limit:
// no scan of all runs, no sort, also once the planner has statistics.
TEST(RankingQueries, plans_use_their_partial_index_without_sorting) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("vesk-plan-" + std::to_string(::getpid()) + ".sqlite3");
  {
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store) << store.error();
    auto filled =
        (*store)->write([](StoreTx& tx) { vesk::testing::insert_ranking_runs(tx, 3000); });
    ASSERT_TRUE(filled) << filled.error();
  }
  // Opening again gathers the statistics the planner now uses.
  ASSERT_TRUE(SqliteStore::open(path));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  for (const auto& [sql, index] : {std::pair{ranking_query(), "runs_ranked"},
                                   std::pair{hall_of_fame_query(), "runs_fallen"}}) {
    sqlite3_stmt* stmt = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    ASSERT_EQ(sqlite3_prepare_v2(db, explain.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::string plan;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
      plan += "\n";
    }
    sqlite3_finalize(stmt);
    EXPECT_NE(plan.find(std::string("USING INDEX ") + index), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix);
  }
}

}  // namespace
}  // namespace vesk::game
