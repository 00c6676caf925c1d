// TestDatabase: the database of one game server under test, on the store
// the test run uses. ctest runs every server test twice: on SQLite (a file
// in the test's folder) and, with VESK_TEST_POSTGRES naming the state file
// of the cluster tests/support/postgres_cluster.sh started, on PostgreSQL
// (a fresh database in that cluster, dropped at the end).
//
//   TestDatabase db(folder);
//   GameServer --db db.address() ...;
//   db.exec("INSERT INTO mailbox ...");   // a fixture straight in the database
//   db.exec("SELECT count(*) FROM runs");  // "1\n"
//
// Thread rules: one thread.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vesk::testing {

enum class StoreKind { Sqlite = 1, Postgres };

// The socket folder of the test cluster; empty when the tests run on SQLite.
inline std::string postgres_test_cluster() {
  const char* state = std::getenv("VESK_TEST_POSTGRES");
  if (!state || !*state) {
    return {};
  }
  std::string folder;
  std::getline(std::ifstream(state), folder);
  if (folder.empty()) {
    throw std::runtime_error(std::string("no PostgreSQL test cluster in ") + state);
  }
  return folder;
}

inline StoreKind test_store() {
  return postgres_test_cluster().empty() ? StoreKind::Sqlite : StoreKind::Postgres;
}

// The address of a database in a test cluster.
inline std::string postgres_test_address(const std::string& database,
                                         const std::string& cluster = postgres_test_cluster()) {
  return "postgresql://postgres@/" + database + "?host=" + cluster;
}

// Runs SQL on a PostgreSQL database: the first column of each row it
// returned, one line each. Throws with the server's message.
inline std::string postgres_exec(const std::string& address, const std::string& sql) {
  PGconn* connection = PQconnectdb(address.c_str());
  std::string failure;
  std::string rows;
  if (PQstatus(connection) != CONNECTION_OK) {
    failure = PQerrorMessage(connection);
  } else {
    PGresult* result = PQexec(connection, sql.c_str());
    const auto status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      failure = PQresultErrorMessage(result);
    }
    for (int row = 0; row < PQntuples(result) && PQnfields(result) > 0; ++row) {
      rows += std::string(PQgetvalue(result, row, 0)) + "\n";
    }
    PQclear(result);
  }
  PQfinish(connection);
  if (!failure.empty()) {
    throw std::runtime_error(sql + ": " + failure);
  }
  return rows;
}

class TestDatabase {
 public:
  // cluster: the socket folder of a PostgreSQL cluster (postgres_cluster.sh),
  // empty for SQLite. The default is the store of the test run.
  explicit TestDatabase(const std::filesystem::path& folder,
                        std::string cluster = postgres_test_cluster())
      : m_cluster(std::move(cluster)) {
    if (m_cluster.empty()) {
      m_address = (folder / "game.sqlite3").string();
      return;
    }
    static std::atomic<int> counter{0};
    m_name = "vesk_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    postgres_exec(postgres_test_address("postgres", m_cluster), "CREATE DATABASE " + m_name);
    m_address = postgres_test_address(m_name, m_cluster);
  }
  ~TestDatabase() {
    if (!m_name.empty()) {
      try {
        postgres_exec(postgres_test_address("postgres", m_cluster),
                      "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
      } catch (const std::exception&) {
        // The cluster goes away with the test run anyway.
      }
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // What the server gets with --db.
  const std::string& address() const { return m_address; }
  StoreKind store() const { return m_name.empty() ? StoreKind::Sqlite : StoreKind::Postgres; }
  // The database's name in the cluster; empty on SQLite.
  const std::string& postgres_name() const { return m_name; }

  // Runs SQL (both dialects understand what the tests write) while the
  // server may be running: the first column of each row it returned, one
  // line each (as postgres_exec). Throws on failure.
  std::string exec(const std::string& sql) const {
    if (store() == StoreKind::Postgres) {
      return postgres_exec(m_address, sql);
    }
    sqlite3* db = nullptr;
    std::string failure;
    std::string rows;
    auto add_row = [](void* out, int columns, char** values, char**) {
      if (columns > 0) {
        *static_cast<std::string*>(out) += std::string(values[0] ? values[0] : "") + "\n";
      }
      return 0;
    };
    if (sqlite3_open(m_address.c_str(), &db) != SQLITE_OK) {
      failure = sqlite3_errmsg(db);
    } else {
      sqlite3_busy_timeout(db, 10000);
      if (sqlite3_exec(db, sql.c_str(), add_row, &rows, nullptr) != SQLITE_OK) {
        failure = sqlite3_errmsg(db);
      }
    }
    sqlite3_close(db);
    if (!failure.empty()) {
      throw std::runtime_error(sql + ": " + failure);
    }
    return rows;
  }

 private:
  std::string m_cluster;
  std::string m_address;
  std::string m_name;  // the PostgreSQL database; empty on SQLite
};

}  // namespace vesk::testing
