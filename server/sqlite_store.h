// SqliteStore: the GameStore on one SQLite file in WAL mode with
// synchronous=FULL, so a write acknowledged to a client survives a crash.
//
//   auto store = SqliteStore::open("/var/lib/vesk/game.sqlite3");
//   if (!store) { std::cerr << store.error(); return 1; }
//
// Thread rules: any thread. Each read leases its own connection from a pool,
// so reads run in parallel. Writes queue up; the first in the queue runs the
// bodies of everything queued behind it on the one write connection, each in
// a savepoint, and commits them together: one disk flush for many writes.
// Checkpoints (copying the write-ahead log into the database file, with its
// own flush) run on a thread of their own, never inside a commit.
// busy_timeout covers other processes. Each connection keeps the pages it
// read in its own cache, beside its statements; once memory has run out
// anywhere in the process, the idle read connections close and the writer
// empties its cache before their next use, so what a burst opened is not
// held by connections nobody uses while other requests go without. The
// allowances live in this process's memory: a SQLite file is served by one
// server process. What a write takes from them is given back when the
// write is undone (its body failed, or its commit), as on PostgreSQL,
// where they are rows.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "game_store.h"
#include "rate_limiter.h"

struct sqlite3;

namespace vesk::game {

class SqliteConnection;

class SqliteStore final : public GameStore {
 public:
  // clock: the allowances' (allowance.h); empty: this process's steady clock.
  static Result<std::unique_ptr<SqliteStore>> open(const std::filesystem::path& path,
                                                   AllowanceClock clock = {});
  ~SqliteStore() override;

  Result<void> read(const std::function<void(StoreTx&)>& body) override;
  Result<void> write(const std::function<void(StoreTx&)>& body) override;
  Result<std::optional<int64_t>> take_allowance(const Allowance& allowance,
                                                std::string_view key) override;

 private:
  struct QueuedWrite;

  SqliteStore(std::filesystem::path path, AllowanceClock clock);
  Result<std::unique_ptr<SqliteConnection>> lease();
  void give_back(std::unique_ptr<SqliteConnection> connection);
  // Runs the bodies and commits them; never throws: each write's outcome
  // is in its QueuedWrite.
  void commit_together(std::span<QueuedWrite* const> batch) noexcept;
  void commit_batch(std::span<QueuedWrite* const> batch);
  void undo_open_batch() noexcept;
  // What a queued write came to; out of memory, std::bad_alloc, as it would
  // have been on the writer's own thread.
  static Result<void> outcome(const QueuedWrite& write);
  Result<void> open_writer();
  void start_checkpoints();
  void checkpoint_when_asked(SqliteConnection& connection);
  // The writer's hook after each commit, with the log's length in pages.
  static int after_commit(void* store, sqlite3* db, const char* name, int log_pages);

  std::filesystem::path m_path;
  AllowanceBook m_allowances;
  std::mutex m_pool_mutex;
  std::vector<std::unique_ptr<SqliteConnection>> m_idle;
  int64_t m_idle_shortage_seen_ms = 0;    // under m_pool_mutex
  int64_t m_writer_shortage_seen_ms = 0;  // only the queue's head touches it
  std::mutex m_queue_mutex;
  std::condition_variable m_queue_changed;
  std::deque<QueuedWrite*> m_queue;
  std::unique_ptr<SqliteConnection> m_writer;  // only the queue's head touches it

  std::mutex m_checkpoint_mutex;
  std::condition_variable m_checkpoint_wanted;
  bool m_checkpoint_due = false;
  bool m_closing = false;
  std::thread m_checkpointer;
};

}  // namespace vesk::game
