#include "sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <system_error>
#include <unordered_map>

#include "applied_action_ids.h"
#include "held_back_memory.h"
#include "malloc_arenas.h"
#include "server_log.h"
#include "sqlite_schema.h"
#include "time_text.h"

namespace vesk::game {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// Writes that share one commit at most; bounds how long the first waits.
constexpr size_t kMaxWritesPerCommit = 64;
// Log pages after which a checkpoint is asked for (SQLite's own default).
constexpr int kCheckpointPages = 1000;

// The system error behind a failed I/O call: SQLite keeps it per file, the
// database's own or its write-ahead log's.
int last_system_error(sqlite3* db) {
  if (const int error = sqlite3_system_errno(db); error != 0) {
    return error;
  }
  int error = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
  sqlite3_file* log = nullptr;
  if (error == 0 &&
      sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
      log->pMethods) {
    log->pMethods->xFileControl(log, SQLITE_FCNTL_LAST_ERRNO, &error);
  }
  return error;
}

// SQLite's message, and the system's when an I/O call failed ("database or
// disk is full (No space left on device)").
std::string failure_text(sqlite3* db) {
  std::string text = sqlite3_errmsg(db);
  const int code = sqlite3_extended_errcode(db) & 0xff;
  if (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN) {
    if (const int error = last_system_error(db); error != 0) {
      text += " (" + std::system_category().message(error) + ")";
    }
  }
  return text;
}

// Throws for the connection's last failure: std::bad_alloc when SQLite ran
// out of memory (as anywhere else in the server), a StoreFailure otherwise.
[[noreturn]] void fail(sqlite3* db) {
  if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOMEM) {
    give_back_spare_block();  // room for the next try
    throw std::bad_alloc();
  }
  throw StoreFailure{failure_text(db)};
}

// One prepared statement in use: binds, steps, reads columns, resets when done.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
  ~Statement() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& text(int index, std::string_view value) {
    check(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& blob(int index, std::string_view value) {
    check(sqlite3_bind_blob(m_stmt, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& integer(int index, int64_t value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
  }

  // True while a row is there.
  bool step() {
    const int code = sqlite3_step(m_stmt);
    if (code == SQLITE_ROW) {
      return true;
    }
    if (code != SQLITE_DONE) {
      fail(m_db);
    }
    return false;
  }

  std::string column_text(int index) const {
    const auto* data = sqlite3_column_blob(m_stmt, index);
    const int size = sqlite3_column_bytes(m_stmt, index);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                : std::string();
  }
  int64_t column_int(int index) const { return sqlite3_column_int64(m_stmt, index); }

 private:
  void check(int code) {
    if (code != SQLITE_OK) {
      fail(m_db);
    }
  }

  sqlite3* m_db;
  sqlite3_stmt* m_stmt;
};

RunRow read_run(const Statement& row) {
  RunRow run;
  int index = 0;
  for (const auto& column : kRunColumnTable) {
    if (column.kind == ColumnKind::Integer) {
      run.*column.integer = row.column_int(index);
    } else {
      run.*column.text = row.column_text(index);
    }
    ++index;
  }
  return run;
}

void bind_column(Statement& stmt, int index, const RunColumn& column, const RunRow& run) {
  switch (column.kind) {
    case ColumnKind::Integer:
      stmt.integer(index, run.*column.integer);
      break;
    case ColumnKind::Blob:
      stmt.blob(index, run.*column.text);
      break;
    case ColumnKind::Text:
      stmt.text(index, run.*column.text);
      break;
  }
}

}  // namespace

// One SQLite connection with its cache of prepared statements; used by one
// transaction at a time. Opening it throws std::bad_alloc when SQLite has
// no memory for it.
class SqliteConnection final : public StoreTx {
 public:
  static Result<std::unique_ptr<SqliteConnection>> open(const std::filesystem::path& path,
                                                        AllowanceBook& allowances) {
    sqlite3* db = nullptr;
    const int code =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto connection = std::unique_ptr<SqliteConnection>(new SqliteConnection(db, allowances));
    if (code == SQLITE_NOMEM) {
      give_back_spare_block();  // room for the next try
      throw std::bad_alloc();   // as anywhere else in the server
    }
    if (code != SQLITE_OK) {
      return make_error("Datenbank kann nicht geöffnet werden: " +
                        std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    try {
      connection->exec("PRAGMA journal_mode=WAL");
      connection->exec("PRAGMA synchronous=FULL");
      // No memory mapping of the file (mmap_size stays 0): in WAL mode a
      // connection unmaps the whole file whenever another has committed
      // since its last read, so under steady writes nearly every read maps
      // it again and faults its pages in anew, and every unmap interrupts
      // each CPU running one of the server's threads to flush its TLB.
      // Plain reads cost a third of that.
    } catch (const StoreFailure& failure) {
      return make_error("Datenbank kann nicht vorbereitet werden: " + failure.text);
    }
    return connection;
  }

  ~SqliteConnection() override {
    for (auto& [sql, stmt] : m_statements) {
      sqlite3_finalize(stmt);
    }
    sqlite3_close(m_db);
  }

  void exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(m_db);
    }
  }

  bool in_transaction() const { return sqlite3_get_autocommit(m_db) == 0; }

  // The number of the last schema step the database has done.
  int64_t user_version() {
    auto stmt = prepare("PRAGMA user_version");
    stmt.step();
    return stmt.column_int(0);
  }
  sqlite3* handle() const { return m_db; }

  std::optional<RunRow> run_by_token_hash(std::string_view hash) override {
    return run_where("token_hash = ?1", hash, true);
  }
  std::optional<RunRow> run_by_recovery_hash(std::string_view hash) override {
    return run_where("recovery_hash = ?1", hash, true);
  }
  std::optional<RunRow> run_by_id(std::string_view run_id) override {
    return run_where("run_id = ?1", run_id, false);
  }
  std::optional<RunRow> run_by_pub_code(std::string_view code) override {
    return run_where("pub_code = ?1", code, false);
  }
  std::optional<RunRow> run_by_friend_code(std::string_view code) override {
    return run_where("friend_code = ?1", code, false);
  }

  bool code_in_use(std::string_view code) override {
    auto stmt = prepare(
        "SELECT 1 FROM runs WHERE pub_code = ?1 UNION ALL SELECT 1 FROM runs WHERE friend_code = "
        "?1");
    stmt.text(1, code);
    return stmt.step();
  }

  void insert_run(const RunRow& run) override {
    static const std::string sql = [] {
      std::string values;
      for (size_t i = 1; i <= std::size(kRunColumnTable); ++i) {
        values += (i == 1 ? "?" : ",?") + std::to_string(i);
      }
      return "INSERT INTO runs(" + run_column_list() + ") VALUES(" + values + ")";
    }();
    auto stmt = prepare(sql);
    int index = 1;
    for (const auto& column : kRunColumnTable) {
      bind_column(stmt, index++, column, run);
    }
    stmt.step();
  }

  // UPDATE of the changed columns only: a pat rewrites two numbers, not the
  // row and every index entry of it.
  void update_run(const RunRow& before, const RunRow& after) override {
    if (before.run_id != after.run_id) {
      throw StoreFailure{"run_id of a run cannot change"};
    }
    std::string sql;
    std::vector<const RunColumn*> changed;
    for (const auto& column : kRunColumnTable) {
      if (column_differs(column, before, after)) {
        changed.push_back(&column);
        sql += sql.empty() ? "UPDATE runs SET " : ", ";
        sql += std::string(column.name) + " = ?" + std::to_string(changed.size() + 1);
      }
    }
    if (changed.empty()) {
      return;
    }
    sql += " WHERE run_id = ?1";
    auto stmt = prepare(sql);
    stmt.text(1, after.run_id);
    int index = 2;
    for (const RunColumn* column : changed) {
      bind_column(stmt, index++, *column, after);
    }
    stmt.step();
  }

  std::vector<MailItem> mailbox(std::string_view run_id) override {
    auto stmt = prepare(
        "SELECT id, run_id, kind, sender_label, payload, xp_boost, likes, subs, created_at "
        "FROM mailbox WHERE run_id = ?1 ORDER BY id");
    stmt.text(1, run_id);
    std::vector<MailItem> items;
    while (stmt.step()) {
      MailItem item;
      item.id = stmt.column_int(0);
      item.run_id = stmt.column_text(1);
      item.kind = stmt.column_text(2);
      item.sender_label = stmt.column_text(3);
      item.payload = stmt.column_text(4);
      item.xp_boost = stmt.column_int(5);
      item.likes = stmt.column_int(6);
      item.subs = stmt.column_int(7);
      item.created_at_ms = stmt.column_int(8);
      items.push_back(std::move(item));
    }
    return items;
  }

  int64_t mailbox_size(std::string_view run_id) override {
    auto stmt = prepare("SELECT count(*) FROM mailbox WHERE run_id = ?1");
    stmt.text(1, run_id);
    stmt.step();
    return stmt.column_int(0);
  }

  int64_t add_mail(const MailItem& item) override {
    auto stmt = prepare(
        "INSERT INTO mailbox(run_id, kind, sender_label, payload, xp_boost, likes, subs, "
        "created_at) VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    stmt.text(1, item.run_id)
        .text(2, item.kind)
        .text(3, item.sender_label)
        .text(4, item.payload)
        .integer(5, item.xp_boost)
        .integer(6, item.likes)
        .integer(7, item.subs)
        .integer(8, item.created_at_ms);
    stmt.step();
    return sqlite3_last_insert_rowid(m_db);
  }

  void clear_mailbox(std::string_view run_id) override {
    auto stmt = prepare("DELETE FROM mailbox WHERE run_id = ?1");
    stmt.text(1, run_id);
    stmt.step();
  }

  void add_friendship(std::string_view a, std::string_view b) override {
    auto stmt =
        prepare("INSERT OR IGNORE INTO friendships(run_id, friend_id) VALUES(?1,?2),(?2,?1)");
    stmt.text(1, a).text(2, b);
    stmt.step();
  }

  bool remove_friendship(std::string_view a, std::string_view b) override {
    auto stmt = prepare(
        "DELETE FROM friendships WHERE (run_id = ?1 AND friend_id = ?2) OR "
        "(run_id = ?2 AND friend_id = ?1)");
    stmt.text(1, a).text(2, b);
    stmt.step();
    return sqlite3_changes(m_db) > 0;
  }

  bool are_friends(std::string_view a, std::string_view b) override {
    auto stmt = prepare("SELECT 1 FROM friendships WHERE run_id = ?1 AND friend_id = ?2");
    stmt.text(1, a).text(2, b);
    return stmt.step();
  }

  std::vector<RunRow> friends_of(std::string_view run_id) override {
    static const std::string sql =
        "SELECT " + run_column_list() +
        " FROM runs WHERE run_id IN (SELECT friend_id FROM friendships WHERE run_id = ?1) "
        "AND status <> 'killed' ORDER BY created_at";
    return run_list(sql, [&](Statement& stmt) { stmt.text(1, run_id); });
  }

  int64_t friend_count(std::string_view run_id) override {
    auto stmt = prepare(
        "SELECT count(*) FROM friendships JOIN runs ON runs.run_id = friendships.friend_id "
        "WHERE friendships.run_id = ?1 AND runs.status <> 'killed'");
    stmt.text(1, run_id);
    stmt.step();
    return stmt.column_int(0);
  }

  void remove_friendships(std::string_view run_id) override {
    auto other_sides = prepare(
        "DELETE FROM friendships WHERE (run_id, friend_id) IN "
        "(SELECT friend_id, run_id FROM friendships WHERE run_id = ?1)");
    other_sides.text(1, run_id);
    other_sides.step();
    auto own_side = prepare("DELETE FROM friendships WHERE run_id = ?1");
    own_side.text(1, run_id);
    own_side.step();
  }

  void queue_visit(const VisitRow& visit) override {
    auto stmt = prepare(
        "INSERT INTO visits(host_id, guest_id, duration_seconds, message, likes, subs, created_at, "
        "claimed_at) VALUES(?1,?2,?3,?4,?5,?6,?7,0)");
    stmt.text(1, visit.host_id)
        .text(2, visit.guest_id)
        .integer(3, visit.duration_seconds)
        .text(4, visit.message)
        .integer(5, visit.likes)
        .integer(6, visit.subs)
        .integer(7, visit.created_at_ms);
    stmt.step();
  }

  std::optional<VisitRow> oldest_waiting_visit(std::string_view host_id) override {
    auto stmt = prepare(
        "SELECT id, host_id, guest_id, duration_seconds, message, likes, subs, created_at "
        "FROM visits WHERE host_id = ?1 AND claimed_at = 0 ORDER BY id LIMIT 1");
    stmt.text(1, host_id);
    if (!stmt.step()) {
      return std::nullopt;
    }
    VisitRow visit;
    visit.id = stmt.column_int(0);
    visit.host_id = stmt.column_text(1);
    visit.guest_id = stmt.column_text(2);
    visit.duration_seconds = stmt.column_int(3);
    visit.message = stmt.column_text(4);
    visit.likes = stmt.column_int(5);
    visit.subs = stmt.column_int(6);
    visit.created_at_ms = stmt.column_int(7);
    return visit;
  }

  void mark_visit_claimed(int64_t visit_id, int64_t now_ms) override {
    auto stmt = prepare("UPDATE visits SET claimed_at = ?2 WHERE id = ?1");
    stmt.integer(1, visit_id).integer(2, now_ms);
    stmt.step();
  }

  std::optional<std::string> note_action_id(std::string_view run_id,
                                            std::string_view action_id) override {
    std::string before;
    {
      auto stmt = prepare("SELECT action_ids FROM applied_actions WHERE run_id = ?1");
      stmt.text(1, run_id);
      if (stmt.step()) {
        before = stmt.column_text(0);
      }
    }
    if (holds_action_id(before, action_id)) {
      return std::nullopt;
    }
    keep_applied_action_ids(run_id, with_action_id(before, action_id, kAppliedActionIdsKept));
    return before;
  }

  void keep_applied_action_ids(std::string_view run_id, std::string_view ids) override {
    auto stmt = prepare(
        "INSERT INTO applied_actions(run_id, action_ids) VALUES(?1, ?2) "
        "ON CONFLICT(run_id) DO UPDATE SET action_ids = excluded.action_ids");
    stmt.text(1, run_id).text(2, ids);
    stmt.step();
  }

  void forget_applied_actions(std::string_view run_id) override {
    auto stmt = prepare("DELETE FROM applied_actions WHERE run_id = ?1");
    stmt.text(1, run_id);
    stmt.step();
  }

  std::vector<RunRow> ranking(int64_t limit) override {
    return run_list(ranking_query(), [&](Statement& stmt) { stmt.integer(1, limit); });
  }

  std::vector<RunRow> hall_of_fame(int64_t limit) override {
    return run_list(hall_of_fame_query(), [&](Statement& stmt) { stmt.integer(1, limit); });
  }

  // One process serves a SQLite file: its memory is where all requests count.
  // What a write takes is noted, to be given back when the write is undone,
  // as the database's own changes are.
  std::optional<int64_t> take_allowance(const Allowance& allowance, std::string_view key) override {
    auto wait_s = m_allowances.take(allowance, key);
    if (!wait_s) {
      m_taken.push_back(TakenAllowance{allowance, std::string(key)});
    }
    return wait_s;
  }

  // How many takes are noted; a later give_back_taken_since(mark) gives
  // back those after it.
  size_t taken_mark() const { return m_taken.size(); }
  void give_back_taken_since(size_t mark) {
    while (m_taken.size() > mark) {
      m_allowances.give_back(m_taken.back().allowance, m_taken.back().key);
      m_taken.pop_back();
    }
  }
  // The takes noted so far stay taken (their transaction is committed).
  void keep_taken() { m_taken.clear(); }

 private:
  SqliteConnection(sqlite3* db, AllowanceBook& allowances) : m_db(db), m_allowances(allowances) {}

  Statement prepare(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        fail(m_db);
      }
      found = m_statements.emplace(sql, stmt).first;
    }
    return Statement(m_db, found->second);
  }

  std::optional<RunRow> run_where(const char* condition, std::string_view value, bool as_blob) {
    auto stmt = prepare("SELECT " + run_column_list() + " FROM runs WHERE " + condition);
    if (as_blob) {
      stmt.blob(1, value);
    } else {
      stmt.text(1, value);
    }
    if (!stmt.step()) {
      return std::nullopt;
    }
    return read_run(stmt);
  }

  template <class Bind>
  std::vector<RunRow> run_list(const std::string& sql, Bind bind) {
    auto stmt = prepare(sql);
    bind(stmt);
    std::vector<RunRow> runs;
    while (stmt.step()) {
      runs.push_back(read_run(stmt));
    }
    return runs;
  }

  struct TakenAllowance {
    Allowance allowance;
    std::string key;
  };

  sqlite3* m_db;
  AllowanceBook& m_allowances;
  std::vector<TakenAllowance> m_taken;  // in the open transaction
  std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

namespace {

// Applies the schema steps the database has not done, all in one
// transaction that records the last in user_version: a process starting
// beside this one waits for the write lock, then finds them done.
void update_schema(SqliteConnection& connection) {
  connection.exec("BEGIN IMMEDIATE");
  try {
    const int64_t done = connection.user_version();
    int64_t reached = done;
    for (const auto& step : sqlite_schema_steps()) {
      if (step.version > done) {
        connection.exec(step.sql);
        reached = step.version;
      }
    }
    if (reached != done) {
      connection.exec(("PRAGMA user_version = " + std::to_string(reached)).c_str());
    }
    connection.exec("COMMIT");
  } catch (...) {
    if (connection.in_transaction()) {
      connection.exec("ROLLBACK");
    }
    throw;
  }
}

}  // namespace

struct SqliteStore::QueuedWrite {
  const std::function<void(StoreTx&)>* body;
  Result<void> result;
  bool done = false;
  bool out_of_memory = false;  // its body or its batch found no memory
};

Result<void> SqliteStore::outcome(const QueuedWrite& write) {
  if (write.out_of_memory) {
    throw std::bad_alloc();
  }
  return write.result;
}

SqliteStore::SqliteStore(std::filesystem::path path, AllowanceClock clock)
    : m_path(std::move(path)), m_allowances(clock ? std::move(clock) : steady_now_ms) {}

SqliteStore::~SqliteStore() {
  {
    std::lock_guard lock(m_checkpoint_mutex);
    m_closing = true;
  }
  m_checkpoint_wanted.notify_one();
  if (m_checkpointer.joinable()) {
    m_checkpointer.join();
  }
}

int SqliteStore::after_commit(void* store, sqlite3*, const char*, int log_pages) {
  if (log_pages >= kCheckpointPages) {
    auto& self = *static_cast<SqliteStore*>(store);
    {
      std::lock_guard lock(self.m_checkpoint_mutex);
      self.m_checkpoint_due = true;
    }
    self.m_checkpoint_wanted.notify_one();
  }
  return SQLITE_OK;
}

void SqliteStore::start_checkpoints() {
  auto connection = SqliteConnection::open(m_path, m_allowances);
  if (!connection) {
    log_failure("Checkpoint-Verbindung: " + connection.error());
    return;
  }
  m_checkpointer = std::thread([this, own = std::move(*connection)] {
    take_malloc_arena();
    checkpoint_when_asked(*own);
  });
}

void SqliteStore::checkpoint_when_asked(SqliteConnection& connection) {
  while (true) {
    {
      std::unique_lock lock(m_checkpoint_mutex);
      m_checkpoint_wanted.wait(lock, [&] { return m_checkpoint_due || m_closing; });
      if (m_closing) {
        return;
      }
      m_checkpoint_due = false;
    }
    // Passive: copies what no reader needs any more, blocks nobody.
    const int code = sqlite3_wal_checkpoint_v2(connection.handle(), nullptr,
                                               SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (code != SQLITE_OK && code != SQLITE_BUSY) {
      try {
        log_failure("Checkpoint: " + failure_text(connection.handle()));
      } catch (const std::bad_alloc&) {
        // No memory for the line; the next commit asks again.
      }
    }
  }
}

Result<void> SqliteStore::open_writer() {
  auto connection = SqliteConnection::open(m_path, m_allowances);
  if (!connection) {
    return make_error(connection.error());
  }
  m_writer = std::move(*connection);
  // The hook replaces SQLite's checkpoints inside COMMIT.
  sqlite3_wal_hook(m_writer->handle(), after_commit, this);
  return success();
}

Result<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::filesystem::path& path,
                                                       AllowanceClock clock) {
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
  }
  auto store = std::unique_ptr<SqliteStore>(new SqliteStore(path, std::move(clock)));
  auto connection = SqliteConnection::open(path, store->m_allowances);
  if (!connection) {
    return make_error(connection.error());
  }
  try {
    update_schema(**connection);
    // Fresh statistics for the query planner, from a sample of each index.
    (*connection)->exec("PRAGMA analysis_limit=1000");
    (*connection)->exec("ANALYZE");
  } catch (const StoreFailure& failure) {
    return make_error("Datenbank-Schema kann nicht angelegt werden: " + failure.text);
  }
  store->give_back(std::move(*connection));
  if (auto writer = store->open_writer(); !writer) {
    return make_error(writer.error());
  }
  store->start_checkpoints();
  return store;
}

Result<std::optional<int64_t>> SqliteStore::take_allowance(const Allowance& allowance,
                                                           std::string_view key) {
  return m_allowances.take(allowance, key);
}

Result<std::unique_ptr<SqliteConnection>> SqliteStore::lease() {
  std::vector<std::unique_ptr<SqliteConnection>> closing;
  {
    std::lock_guard lock(m_pool_mutex);
    // What the connections a burst opened hold (their caches, statements,
    // lookaside) would stay out of reach of everything else: they close,
    // and the pool grows again as reads need it.
    if (memory_ran_out_since(m_idle_shortage_seen_ms)) {
      closing.swap(m_idle);
    } else if (!m_idle.empty()) {
      auto connection = std::move(m_idle.back());
      m_idle.pop_back();
      return connection;
    }
  }
  closing.clear();  // outside the lock
  return SqliteConnection::open(m_path, m_allowances);
}

void SqliteStore::give_back(std::unique_ptr<SqliteConnection> connection) {
  std::lock_guard lock(m_pool_mutex);
  m_idle.push_back(std::move(connection));
}

Result<void> SqliteStore::read(const std::function<void(StoreTx&)>& body) {
  auto leased = lease();
  if (!leased) {
    return make_error(leased.error());
  }
  auto connection = std::move(*leased);
  Result<void> result = success();
  bool out_of_memory = false;
  try {
    connection->exec("BEGIN");
    body(*connection);
    connection->exec("COMMIT");
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  } catch (const StoreFailure& failure) {
    result = make_error(failure.text);
  } catch (const std::exception& failure) {
    result = make_error(failure.what());
  }
  connection->keep_taken();  // a read has nothing to undo
  if (connection->in_transaction()) {
    try {
      connection->exec("ROLLBACK");
    } catch (const StoreFailure&) {
      // The connection is dropped here; SQLite rolls back on close.
      connection.reset();
    }
  }
  if (connection) {
    give_back(std::move(connection));
  }
  if (out_of_memory) {
    throw std::bad_alloc();
  }
  return result;
}

Result<void> SqliteStore::write(const std::function<void(StoreTx&)>& body) {
  QueuedWrite mine{&body, success()};
  std::unique_lock lock(m_queue_mutex);
  m_queue.push_back(&mine);
  m_queue_changed.wait(lock, [&] { return mine.done || m_queue.front() == &mine; });
  if (mine.done) {
    return outcome(mine);
  }
  // At the head: commit this write and those queued behind it together.
  // Nothing here may throw until they are out of the queue again.
  const size_t count = std::min(m_queue.size(), kMaxWritesPerCommit);
  std::array<QueuedWrite*, kMaxWritesPerCommit> batch{};
  std::copy_n(m_queue.begin(), count, batch.begin());
  lock.unlock();
  commit_together(std::span(batch.data(), count));
  lock.lock();
  for (size_t i = 0; i < count; ++i) {
    m_queue.front()->done = true;
    m_queue.pop_front();
  }
  lock.unlock();
  m_queue_changed.notify_all();
  return outcome(mine);
}

void SqliteStore::commit_together(std::span<QueuedWrite* const> batch) noexcept {
  try {
    commit_batch(batch);
  } catch (const std::bad_alloc&) {
    // Out of memory outside the bodies, or in a body where it ended the
    // transaction: the whole batch is undone.
    for (QueuedWrite* write : batch) {
      write->out_of_memory = true;
    }
    undo_open_batch();
  }
}

void SqliteStore::undo_open_batch() noexcept {
  if (!m_writer) {
    return;
  }
  try {
    m_writer->give_back_taken_since(0);
  } catch (const std::bad_alloc&) {
    m_writer->keep_taken();  // no memory to give them back: they stay taken
  }
  try {
    if (m_writer->in_transaction()) {
      m_writer->exec("ROLLBACK");
    }
  } catch (...) {
    m_writer.reset();  // closing rolls back; the next batch opens anew
  }
}

void SqliteStore::commit_batch(std::span<QueuedWrite* const> batch) {
  auto fail_all = [&](const std::string& text) {
    for (QueuedWrite* write : batch) {
      write->result = make_error(text);
    }
  };
  if (!m_writer) {
    if (auto opened = open_writer(); !opened) {
      fail_all(opened.error());
      return;
    }
  }
  SqliteConnection& db = *m_writer;
  if (memory_ran_out_since(m_writer_shortage_seen_ms)) {
    sqlite3_db_release_memory(db.handle());
  }
  try {
    db.exec("BEGIN IMMEDIATE");
  } catch (const StoreFailure& failure) {
    fail_all(failure.text);
    return;
  }
  // Allowances taken by an undone write are given back with it.
  auto undo_all = [&](const std::string& text) {
    db.give_back_taken_since(0);
    fail_all(text);
  };
  for (size_t i = 0; i < batch.size(); ++i) {
    QueuedWrite& write = *batch[i];
    const size_t taken_before = db.taken_mark();
    std::string failure_text;
    try {
      db.exec("SAVEPOINT one_write");
      (*write.body)(db);
      db.exec("RELEASE one_write");
      continue;
    } catch (const std::bad_alloc&) {
      write.out_of_memory = true;
    } catch (const StoreFailure& failure) {
      failure_text = failure.text;
    } catch (const std::exception& failure) {
      failure_text = failure.what();
    }
    if (!write.out_of_memory) {
      write.result = make_error(failure_text);
    }
    try {
      db.exec("ROLLBACK TO one_write");
      db.exec("RELEASE one_write");
    } catch (const StoreFailure&) {
      // Checked below.
    }
    db.give_back_taken_since(taken_before);
    // Some failures (a full disk, an I/O error, no memory) roll back the
    // whole transaction: nothing of this batch is kept then, and every
    // write of it fails as this one did.
    if (!db.in_transaction()) {
      if (write.out_of_memory) {
        throw std::bad_alloc();
      }
      undo_all(failure_text);
      return;
    }
  }
  try {
    db.exec("COMMIT");
    db.keep_taken();
  } catch (const StoreFailure& failure) {
    undo_all(failure.text);
    if (db.in_transaction()) {
      try {
        db.exec("ROLLBACK");
      } catch (const StoreFailure&) {
        m_writer.reset();  // closing rolls back; the next batch opens anew
      }
    }
  }
}

}  // namespace vesk::game
