// The allowances as the game store keeps them, on the store of the test run
// (SQLite: in the server's memory; PostgreSQL: in its tables): what an
// undone write took.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "store_open.h"
#include "test_database.h"
#include "time_text.h"

namespace vesk::game {
namespace {

using testing::TestDatabase;

std::filesystem::path make_folder() {
  char pattern[] = "/tmp/vesk-allowances-test.XXXXXX";
  return mkdtemp(pattern);
}

class StoreAllowances : public ::testing::Test {
 protected:
  StoreAllowances() : m_folder(make_folder()), m_db(m_folder) {
    auto store = open_game_store(m_db.address());
    if (!store) {
      throw std::runtime_error(store.error());
    }
    m_store = std::move(*store);
  }
  ~StoreAllowances() override {
    m_store.reset();
    std::filesystem::remove_all(m_folder);
  }

  std::filesystem::path m_folder;
  TestDatabase m_db;
  std::unique_ptr<GameStore> m_store;
  // An hour ahead of the clock: the store's own sweeps, which go by the
  // clock, leave these buckets alone.
  const int64_t m_start_ms = system_now_ms() + 3600000;
};

TEST_F(StoreAllowances, a_failed_write_gives_back_what_it_took_and_a_committed_one_keeps_it) {
  const Allowance per_run{"per_run", RateLimit{2, 60000}};
  auto take = [&](StoreTx& tx) { return tx.take_allowance(per_run, "run-1", m_start_ms); };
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

}  // namespace
}  // namespace vesk::game
