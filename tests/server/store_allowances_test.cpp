// The allowances as the game store keeps them, on the store of the test run
// (SQLite: in the server's memory; PostgreSQL: in its tables): what an
// undone write took, the bound on the clients of an allowance by address,
// and a clock that jumps. The store counts by the test's clock.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "store_open.h"
#include "test_database.h"

namespace vesk::game {
namespace {

using testing::StoreKind;
using testing::TestDatabase;

std::filesystem::path make_folder() {
  char pattern[] = "/tmp/vesk-allowances-test.XXXXXX";
  return mkdtemp(pattern);
}

class StoreAllowances : public ::testing::Test {
 protected:
  StoreAllowances() : m_folder(make_folder()), m_db(m_folder) {
    auto store = open_game_store(m_db.address(), [this] { return m_now_ms.load(); });
    if (!store) {
      throw std::runtime_error(store.error());
    }
    m_store = std::move(*store);
  }
  ~StoreAllowances() override {
    m_store.reset();
    std::filesystem::remove_all(m_folder);
  }

  // The seconds the client is to wait when it sends a request at that time
  // (ms after the start); nullopt: allowed.
  std::optional<int64_t> wait_at(const Allowance& allowance, const std::string& client,
                                 int64_t at_ms) {
    m_now_ms = kStartMs + at_ms;
    auto wait_s = m_store->take_allowance(allowance, client);
    if (!wait_s) {
      throw std::runtime_error(wait_s.error());
    }
    return *wait_s;
  }

  // Whether the client may send a request at that time (ms after the start).
  bool allowed(const Allowance& allowance, const std::string& client, int64_t at_ms) {
    return !wait_at(allowance, client, at_ms);
  }

  // How many buckets the database keeps for the allowance; SQLite keeps
  // them in memory.
  std::optional<int> rows_of(const Allowance& allowance) const {
    if (m_db.store() != StoreKind::Postgres) {
      return std::nullopt;
    }
    return std::stoi(testing::postgres_exec(m_db.address(),
                                            "SELECT count(*) FROM allowances WHERE limit_name = '" +
                                                std::string(allowance.name) + "'"));
  }

  // Any time will do: the store reads no other clock for its buckets.
  static constexpr int64_t kStartMs = 1'800'000'000'000;

  std::filesystem::path m_folder;
  TestDatabase m_db;
  std::atomic<int64_t> m_now_ms = kStartMs;
  std::unique_ptr<GameStore> m_store;
};

TEST_F(StoreAllowances, a_failed_write_gives_back_what_it_took_and_a_committed_one_keeps_it) {
  const Allowance per_run{"per_run", RateLimit{2, 60000}};
  auto take = [&](StoreTx& tx) { return tx.take_allowance(per_run, "run-1"); };
  ASSERT_TRUE(m_store->write([&](StoreTx& tx) { EXPECT_FALSE(take(tx)); }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(m_store->write([&](StoreTx& tx) {
      EXPECT_FALSE(take(tx)) << "failed write " << i;
      throw StoreFailure{"undone"};
    }));
  }
  ASSERT_TRUE(m_store->write([&](StoreTx& tx) {
    EXPECT_FALSE(take(tx));  // the second of two
    EXPECT_TRUE(take(tx));
  }));
}

// Room for three clients' buckets; two requests at once, one more a minute.
const Allowance kBounded{"bounded", RateLimit{2, 60000}, 3};

TEST_F(StoreAllowances, past_the_bound_new_clients_share_one_bucket_and_known_ones_keep_theirs) {
  for (const char* known : {"a", "b", "c"}) {
    EXPECT_TRUE(allowed(kBounded, known, 0)) << known;
  }
  // However many clients come after them, they get one client's allowance.
  int newcomers_allowed = 0;
  for (int i = 0; i < 10; ++i) {
    newcomers_allowed += allowed(kBounded, "new-" + std::to_string(i), 0) ? 1 : 0;
  }
  EXPECT_EQ(newcomers_allowed, 2);
  // The clients in the room keep their own buckets: neither reset nor lost.
  for (const char* known : {"a", "b", "c"}) {
    EXPECT_TRUE(allowed(kBounded, known, 0)) << known;
    EXPECT_FALSE(allowed(kBounded, known, 0)) << known;
  }
  if (auto rows = rows_of(kBounded)) {
    EXPECT_LE(*rows, 3 + 1);  // and the shared one
  }
}

TEST_F(StoreAllowances, buckets_full_again_make_room_for_new_clients) {
  for (const char* known : {"a", "b", "c"}) {
    ASSERT_TRUE(allowed(kBounded, known, 0));  // full again after a minute
  }
  EXPECT_TRUE(allowed(kBounded, "new-1", 30000));
  EXPECT_TRUE(allowed(kBounded, "new-2", 30000));
  EXPECT_FALSE(allowed(kBounded, "new-3", 30000));  // the shared bucket is empty
  // A minute on, the first three buckets say nothing any more.
  for (const char* later : {"new-4", "new-5", "new-6"}) {
    EXPECT_TRUE(allowed(kBounded, later, 60000)) << later;
  }
  EXPECT_FALSE(allowed(kBounded, "new-7", 60000));
}

struct ClockJump {
  const char* what;
  int64_t used_at_ms;  // when the client used some of its allowance
  int used;
  int64_t then_at_ms;  // where the clock stands next
};

const ClockJump kClockJumps[] = {
    {"set back an hour after a third was used", 0, 10, -3'600'000},
    {"a year ahead for one request, then back", 365LL * 24 * 3'600'000, 1, 0},
};

const Allowance kJumpsPerRun{"jumps_per_run", RateLimit{30, 200}};
const Allowance kJumpsPerAddress{"jumps_per_address", RateLimit{20, 30000}, 3};

// A clock that jumps, either way, costs a client at most one window: it
// may have to wait, no longer than the window, and has its whole allowance
// again one window on.
TEST_F(StoreAllowances, a_clock_jump_either_way_costs_a_client_at_most_one_window) {
  for (const Allowance* allowance : {&kJumpsPerRun, &kJumpsPerAddress}) {
    const int64_t window_ms = allowance->limit.burst * allowance->limit.refill_ms;
    for (const auto& jump : kClockJumps) {
      SCOPED_TRACE(std::string(allowance->name) + ": " + jump.what);
      const std::string client = std::string("client ") + jump.what;
      for (int i = 0; i < jump.used; ++i) {
        ASSERT_TRUE(allowed(*allowance, client, jump.used_at_ms));
      }
      if (const auto wait_s = wait_at(*allowance, client, jump.then_at_ms)) {
        EXPECT_LE(*wait_s * 1000, window_ms);
      }
      for (int64_t i = 0; i < allowance->limit.burst; ++i) {
        EXPECT_TRUE(allowed(*allowance, client, jump.then_at_ms + window_ms)) << "request " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vesk::game
