// A database as the version before left it, with a run in it: brought up to
// date at start, the run served as it was, its actions counted once by their
// ids, and a visit cooldown it kept without its length held to the longest
// visit to its friends. On SQLite the version before had no numbered steps
// (user_version 0, the first step's schema); on PostgreSQL it had two.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "clock_shift.h"
#include "game_server_process.h"
#include "postgres_schema.h"
#include "secrets.h"
#include "sqlite_schema.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

constexpr int64_t kLastPostgresStepBefore = 2;
constexpr int64_t kOneYearMs = 365LL * 24 * 3'600'000;
// The cooldown of the longest visit ("marathon", 900 s) to no friend.
constexpr int64_t kLongestCooldownWithoutFriendsSeconds = 900;
// What a test run may take between the server's reading and the test's.
constexpr int64_t kReadingSlackSeconds = 120;

void make_schema_before(const TestDatabase& db) {
  if (db.store() == StoreKind::Sqlite) {
    db.exec(game::sqlite_schema_steps().front().sql);
    return;
  }
  db.exec("CREATE TABLE schema_version(version BIGINT PRIMARY KEY)");
  for (const auto& step : game::postgres_schema_steps()) {
    if (step.version <= kLastPostgresStepBefore) {
      db.exec(step.sql);
      db.exec("INSERT INTO schema_version(version) VALUES(" + std::to_string(step.version) + ")");
    }
  }
}

// The steps a database has done, one line each.
std::string steps_done(const TestDatabase& db) {
  if (db.store() == StoreKind::Sqlite) {
    return db.exec("PRAGMA user_version");
  }
  return db.exec("SELECT version FROM schema_version ORDER BY version");
}

std::string all_steps(const TestDatabase& db) {
  if (db.store() == StoreKind::Sqlite) {
    return std::to_string(game::sqlite_schema_steps().back().version) + "\n";
  }
  std::string lines;
  for (const auto& step : game::postgres_schema_steps()) {
    lines += std::to_string(step.version) + "\n";
  }
  return lines;
}

// The SHA-256 of the secret as the store keeps it, in the dialect's literal.
std::string hash_literal(const TestDatabase& db, const std::string& secret) {
  std::string hex;
  for (const unsigned char byte : game::hash_secret(secret)) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return db.store() == StoreKind::Sqlite ? "X'" + hex + "'" : "'\\x" + hex + "'::bytea";
}

TEST(GameServerSchema, a_database_of_the_version_before_is_brought_up_to_date_at_start) {
  char pattern[] = "/tmp/vesk-schema-steps-test.XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  {
    TestDatabase db(folder);
    make_schema_before(db);
    const std::string token = "run-token-of-the-version-before";
    const int64_t now_ms = wall_clock_ms();
    // Hatched, four pats given; a cooldown a clock a year ahead set.
    db.exec(
        "INSERT INTO runs(run_id, token_hash, recovery_hash, obs_read_hash, status, xp, pet_name, "
        "pack_id, color_variant, equipped_items, milestones, created_at, hatch_at, away_until, "
        "visit_cooldown_until, last_seen, killed_at, pats_given, likes_given, subs_given, "
        "pub_code, friend_code, ranking_visibility, mailbox_mode, max_guests) "
        "VALUES('run-before', " +
        hash_literal(db, token) + ", " + hash_literal(db, "recovery") + ", " +
        hash_literal(db, "read") + ", 'aktiv', 40, 'Fips', 'alpha-chibi', 'alpha-violet', '[]', " +
        "'[\"Erste Streicheleinheit\"]', " + std::to_string(now_ms - 10'000) + ", " +
        std::to_string(now_ms - 5'000) + ", 0, " + std::to_string(now_ms + kOneYearMs) + ", " +
        std::to_string(now_ms) +
        ", 0, 4, 0, 0, 'PUB-AAAA-AAAA', 'FRD-AAAA-AAAA', 'public', 'all', 3)");

    GameServerProcess server({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, db.address());
    EXPECT_EQ(steps_done(db), all_steps(db));
    const auto me = server.call("GET", "/api/runs/me", "", token);
    ASSERT_EQ(me.status, 200) << me.body << server.error_log();
    EXPECT_EQ(me.body["run_id"], "run-before");
    EXPECT_EQ(me.body["pet_name"], "Fips");
    EXPECT_EQ(me.body["xp"], 40);
    EXPECT_EQ(me.body["pats_given"], 4);
    const int64_t cooldown_left_ms = epoch_ms_of(me.body["visit_cooldown_until"]) - wall_clock_ms();
    EXPECT_LE(cooldown_left_ms, kLongestCooldownWithoutFriendsSeconds * 1000);
    EXPECT_GE(cooldown_left_ms,
              (kLongestCooldownWithoutFriendsSeconds - kReadingSlackSeconds) * 1000);

    const std::string pat = json{{"type", "pat"}, {"id", "1767225600000-b4f0r"}}.dump();
    for (int send = 0; send < 2; ++send) {
      const auto reply = server.call("POST", "/api/runs/action", pat, token);
      ASSERT_EQ(reply.status, 200) << reply.body << server.error_log();
      EXPECT_EQ(reply.body["xp"], 50) << "send " << send;
    }

    // Started again, it finds every step done and changes nothing.
    server.stop();
    server.start();
    EXPECT_EQ(steps_done(db), all_steps(db));
    EXPECT_EQ(server.call("POST", "/api/runs/action", pat, token).body["xp"], 50);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vesk::testing
