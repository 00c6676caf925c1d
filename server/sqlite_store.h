// SqliteStore: the GameStore on one SQLite file in WAL mode with
// synchronous=FULL, so a write acknowledged to a client survives a crash.
//
//   auto store = SqliteStore::open("/var/lib/vesk/game.sqlite3");
//   if (!store) { std::cerr << store.error(); return 1; }
//
// Thread rules: any thread. Each transaction leases its own connection from a
// pool (readers run in parallel); writers additionally take one write mutex
// so they never meet SQLite's busy state; busy_timeout covers other processes.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "game_store.h"

struct sqlite3;

namespace vesk::game {

class SqliteConnection;

class SqliteStore final : public GameStore {
 public:
  static Result<std::unique_ptr<SqliteStore>> open(const std::filesystem::path& path);
  ~SqliteStore() override;

  Result<void> read(const std::function<void(StoreTx&)>& body) override;
  Result<void> write(const std::function<void(StoreTx&)>& body) override;

 private:
  explicit SqliteStore(std::filesystem::path path);
  Result<std::unique_ptr<SqliteConnection>> lease();
  void give_back(std::unique_ptr<SqliteConnection> connection);
  Result<void> run(const std::function<void(StoreTx&)>& body, bool writing);

  std::filesystem::path m_path;
  std::mutex m_pool_mutex;
  std::vector<std::unique_ptr<SqliteConnection>> m_idle;
  std::mutex m_write_mutex;
};

}  // namespace vesk::game
