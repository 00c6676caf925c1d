// The game server on PostgreSQL, where it differs from SQLite: the schema
// made once by instances that start together, a password in the address
// that never reaches the log, a database that goes away and comes back, the
// pool of sessions, and the ranking queries' plans.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <set>
#include <sstream>
#include <thread>

#include "game_server_process.h"
#include "postgres_store.h"
#include "ranking_runs.h"
#include "run_columns.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

constexpr const char* kPassword = "Geheim-Passwort-7";

// The test database's address with a password in it (the test cluster
// trusts its socket, so any password is accepted).
std::string with_password(const std::string& address) {
  const std::string user = "postgresql://postgres@";
  return "postgresql://postgres:" + std::string(kPassword) + "@" + address.substr(user.size());
}

struct ExitedServer {
  int status = -1;
  std::string output;  // standard output and error
};

// Runs the server with --db until it ends by itself (a failed start).
ExitedServer run_until_exit(const std::string& db) {
  const std::string command =
      std::string(VESK_GAME_SERVER_BIN) + " --port 0 --db '" + db + "' 2>&1";
  ExitedServer exited;
  FILE* pipe = popen(command.c_str(), "r");
  char chunk[512];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    exited.output.append(chunk, got);
  }
  exited.status = pclose(pipe);
  return exited;
}

TEST(PostgresSchema, instances_starting_together_make_the_schema_once) {
  char pattern[] = "/tmp/vesk-schema-test.XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  TestDatabase db(folder);
  std::vector<std::unique_ptr<GameServerProcess>> servers(4);
  std::vector<std::thread> starts;
  std::atomic<int> failed_starts{0};
  for (auto& server : servers) {
    starts.emplace_back([&] {
      try {
        server = std::make_unique<GameServerProcess>(std::vector<std::string>{}, RLIM_INFINITY,
                                                     VESK_GAME_SERVER_BIN, db.address());
      } catch (const std::runtime_error&) {
        ++failed_starts;
      }
    });
  }
  for (auto& start : starts) {
    start.join();
  }
  ASSERT_EQ(failed_starts.load(), 0);
  for (const auto& server : servers) {
    EXPECT_EQ(server->call("POST", "/api/runs").status, 200) << server->error_log();
  }
  EXPECT_EQ(postgres_exec(db.address(), "SELECT version FROM schema_version ORDER BY version"),
            "1\n2\n3\n4\n");
  // A restart finds every step done and changes nothing.
  servers[0]->stop();
  servers[0]->start();
  EXPECT_EQ(postgres_exec(db.address(), "SELECT count(*) FROM runs"), "4\n");
  servers.clear();
  std::filesystem::remove_all(folder);
}

struct AddressCase {
  const char* what;
  std::string db;
  const char* says;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
  *out << c.what;
}

class PostgresAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(PostgresAddress, a_failed_start_names_the_cause_but_not_the_password) {
  const ExitedServer exited = run_until_exit(GetParam().db);
  EXPECT_TRUE(WIFEXITED(exited.status) && WEXITSTATUS(exited.status) == 1) << exited.output;
  EXPECT_NE(exited.output.find(GetParam().says), std::string::npos) << exited.output;
  EXPECT_EQ(exited.output.find("Geheim"), std::string::npos) << exited.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PostgresAddress,
    ::testing::Values(
        AddressCase{"unknown role",
                    "postgresql://niemand:" + std::string(kPassword) +
                        "@/postgres?host=" + postgres_test_cluster(),
                    "role \"niemand\" does not exist"},
        // libpq's own message would quote the token it could not decode.
        AddressCase{"malformed password", "postgresql://postgres:Geheim%zz@/postgres?host=/tmp",
                    "Ungültige PostgreSQL-Adresse"},
        AddressCase{"no server there",
                    "postgresql://postgres:" + std::string(kPassword) + "@/postgres?host=/nirgends",
                    "Datenbank nicht erreichbar"}));

TEST(PostgresStore, a_lost_database_answers_503_and_serves_again_when_it_is_back) {
  char pattern[] = "/tmp/vesk-lost-test.XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  TestDatabase db(folder);
  GameServerProcess server({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, with_password(db.address()));
  const std::string token = create_run(server)["run_token"];
  ASSERT_EQ(server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token).status, 200);

  const std::string admin = postgres_test_address("postgres");
  const std::string name = db.postgres_name();
  postgres_exec(admin, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
  postgres_exec(admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                           name + "'");
  const auto lost = server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token);
  EXPECT_EQ(lost.status, 503);
  EXPECT_EQ(lost.body["error"], "Datenbank nicht erreichbar – bitte später erneut versuchen.");

  postgres_exec(admin, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
  EXPECT_EQ(server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token).status, 200);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["xp"], 20);

  const std::string log = server.error_log();
  const size_t line = log.find("POST /api/runs/action: ");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.find("not currently accepting connections", line), std::string::npos) << log;
  EXPECT_EQ(log.find("Geheim"), std::string::npos) << log;
  server.stop();
  std::filesystem::remove_all(folder);
}

// The backends of the database's sessions that are inside a transaction.
std::set<std::string> backends_in_transaction(const std::string& database) {
  std::istringstream lines(postgres_exec(postgres_test_address("postgres"),
                                         "SELECT pid FROM pg_stat_activity WHERE datname = '" +
                                             database + "' AND state = 'idle in transaction'"));
  std::set<std::string> pids;
  for (std::string pid; std::getline(lines, pid);) {
    pids.insert(pid);
  }
  return pids;
}

// Runs `count` reads at once, each in a session of its own; `inside` runs
// while all of them are in their transactions.
void reads_at_once(game::PostgresStore& store, int count, const std::function<void()>& inside) {
  std::latch arrived(count);
  std::latch release(1);
  std::vector<std::thread> readers;
  for (int i = 0; i < count; ++i) {
    readers.emplace_back([&] {
      auto done = store.read([&](game::StoreTx&) {
        arrived.count_down();
        release.wait();
      });
      EXPECT_TRUE(done) << done.error();
    });
  }
  arrived.wait();
  inside();
  release.count_down();
  for (auto& reader : readers) {
    reader.join();
  }
}

TEST(PostgresPool, a_rollback_that_fails_closes_its_own_session_only) {
  char pattern[] = "/tmp/vesk-pool-test.XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  TestDatabase db(folder);
  auto store = game::PostgresStore::open(db.address());
  ASSERT_TRUE(store) << store.error();
  std::set<std::string> idle;
  reads_at_once(**store, 3, [&] { idle = backends_in_transaction(db.postgres_name()); });
  ASSERT_EQ(idle.size(), 3u);

  // The body fails by itself after its backend went away: the ROLLBACK
  // that follows finds the connection closed.
  auto failed = (*store)->read([&](game::StoreTx&) {
    postgres_exec(postgres_test_address("postgres"),
                  "SELECT pg_terminate_backend(pid, 60000) FROM pg_stat_activity WHERE datname "
                  "= '" +
                      db.postgres_name() + "' AND state = 'idle in transaction'");
    throw game::StoreFailure{"the body failed"};
  });
  EXPECT_FALSE(failed);

  // The two other sessions, still open, serve the next two reads.
  std::set<std::string> serving;
  reads_at_once(**store, 2, [&] { serving = backends_in_transaction(db.postgres_name()); });
  EXPECT_EQ(serving.size(), 2u);
  EXPECT_TRUE(std::includes(idle.begin(), idle.end(), serving.begin(), serving.end()));
  std::filesystem::remove_all(folder);
}

// The ranking lists read their partial index in order and stop at the
// limit: no scan of all runs, no sort, once the statistics are in. With
// 3,000 runs (300 ended) PostgreSQL costs the hall of fame's index and a
// sort of all ended runs within 1 % of each other, so a few bytes more per
// run decide it; from 6,000 on the index costs half as much.
TEST(PostgresRankingQueries, plans_use_their_partial_index_without_sorting) {
  char pattern[] = "/tmp/vesk-plan-test.XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  TestDatabase db(folder);
  {
    auto store = game::PostgresStore::open(db.address());
    ASSERT_TRUE(store) << store.error();
    auto filled = (*store)->write([](game::StoreTx& tx) { insert_ranking_runs(tx, 6000); });
    ASSERT_TRUE(filled) << filled.error();
  }
  // What autovacuum does after such a change.
  postgres_exec(db.address(), "ANALYZE runs");
  for (const auto& [sql, index] : {std::pair{game::ranking_list_query("$1"), "runs_ranked"},
                                   std::pair{game::hall_of_fame_list_query("$1"), "runs_fallen"}}) {
    const std::string plan = postgres_exec(
        db.address(), "PREPARE list(bigint) AS " + sql + "; EXPLAIN EXECUTE list(100)");
    EXPECT_NE(plan.find(std::string("Index Scan using ") + index), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vesk::testing
