#include "sqlite_store.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>

namespace vesk::game {

namespace {

constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs(
  run_id TEXT PRIMARY KEY,
  token_hash BLOB NOT NULL UNIQUE,
  recovery_hash BLOB NOT NULL UNIQUE,
  obs_read_hash BLOB NOT NULL,
  status TEXT NOT NULL,
  xp INTEGER NOT NULL,
  pet_name TEXT NOT NULL,
  pack_id TEXT NOT NULL,
  color_variant TEXT NOT NULL,
  equipped_items TEXT NOT NULL,
  milestones TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  hatch_at INTEGER NOT NULL,
  away_until INTEGER NOT NULL,
  visit_cooldown_until INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  killed_at INTEGER NOT NULL,
  pats_given INTEGER NOT NULL,
  likes_given INTEGER NOT NULL,
  subs_given INTEGER NOT NULL,
  pub_code TEXT NOT NULL UNIQUE,
  friend_code TEXT NOT NULL UNIQUE,
  ranking_visibility TEXT NOT NULL,
  mailbox_mode TEXT NOT NULL,
  max_guests INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS runs_by_status_xp ON runs(status, xp DESC);
CREATE TABLE IF NOT EXISTS mailbox(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  run_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  sender_label TEXT NOT NULL,
  payload TEXT NOT NULL,
  xp_boost INTEGER NOT NULL,
  likes INTEGER NOT NULL,
  subs INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS mailbox_by_run ON mailbox(run_id, id);
CREATE TABLE IF NOT EXISTS friendships(
  run_id TEXT NOT NULL,
  friend_id TEXT NOT NULL,
  PRIMARY KEY(run_id, friend_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS visits(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  host_id TEXT NOT NULL,
  guest_id TEXT NOT NULL,
  duration_seconds INTEGER NOT NULL,
  message TEXT NOT NULL,
  likes INTEGER NOT NULL,
  subs INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  claimed_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS visits_by_host ON visits(host_id, claimed_at, id);
)sql";

constexpr const char* kRunColumns =
    "run_id, token_hash, recovery_hash, obs_read_hash, status, xp, pet_name, pack_id, "
    "color_variant, equipped_items, milestones, created_at, hatch_at, away_until, "
    "visit_cooldown_until, last_seen, killed_at, pats_given, likes_given, subs_given, pub_code, "
    "friend_code, ranking_visibility, mailbox_mode, max_guests";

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
      throw StoreFailure{sqlite3_errmsg(m_db)};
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
      throw StoreFailure{sqlite3_errmsg(m_db)};
    }
  }

  sqlite3* m_db;
  sqlite3_stmt* m_stmt;
};

RunRow read_run(const Statement& row) {
  RunRow run;
  run.run_id = row.column_text(0);
  run.token_hash = row.column_text(1);
  run.recovery_hash = row.column_text(2);
  run.obs_read_hash = row.column_text(3);
  run.status = row.column_text(4);
  run.xp = row.column_int(5);
  run.pet_name = row.column_text(6);
  run.pack_id = row.column_text(7);
  run.color_variant = row.column_text(8);
  run.equipped_items_json = row.column_text(9);
  run.milestones_json = row.column_text(10);
  run.created_at_ms = row.column_int(11);
  run.hatch_at_ms = row.column_int(12);
  run.away_until_ms = row.column_int(13);
  run.visit_cooldown_until_ms = row.column_int(14);
  run.last_seen_ms = row.column_int(15);
  run.killed_at_ms = row.column_int(16);
  run.pats_given = row.column_int(17);
  run.likes_given = row.column_int(18);
  run.subs_given = row.column_int(19);
  run.pub_code = row.column_text(20);
  run.friend_code = row.column_text(21);
  run.ranking_visibility = row.column_text(22);
  run.mailbox_mode = row.column_text(23);
  run.max_guests = row.column_int(24);
  return run;
}

// Binds every column of a run in kRunColumns order, starting at index 1.
void bind_run(Statement& stmt, const RunRow& run) {
  stmt.text(1, run.run_id)
      .blob(2, run.token_hash)
      .blob(3, run.recovery_hash)
      .blob(4, run.obs_read_hash)
      .text(5, run.status)
      .integer(6, run.xp)
      .text(7, run.pet_name)
      .text(8, run.pack_id)
      .text(9, run.color_variant)
      .text(10, run.equipped_items_json)
      .text(11, run.milestones_json)
      .integer(12, run.created_at_ms)
      .integer(13, run.hatch_at_ms)
      .integer(14, run.away_until_ms)
      .integer(15, run.visit_cooldown_until_ms)
      .integer(16, run.last_seen_ms)
      .integer(17, run.killed_at_ms)
      .integer(18, run.pats_given)
      .integer(19, run.likes_given)
      .integer(20, run.subs_given)
      .text(21, run.pub_code)
      .text(22, run.friend_code)
      .text(23, run.ranking_visibility)
      .text(24, run.mailbox_mode)
      .integer(25, run.max_guests);
}

}  // namespace

// One SQLite connection with its cache of prepared statements; used by one
// transaction at a time.
class SqliteConnection final : public StoreTx {
 public:
  static Result<std::unique_ptr<SqliteConnection>> open(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    const int code =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto connection = std::unique_ptr<SqliteConnection>(new SqliteConnection(db));
    if (code != SQLITE_OK) {
      return make_error("Datenbank kann nicht geöffnet werden: " +
                        std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    try {
      connection->exec("PRAGMA journal_mode=WAL");
      connection->exec("PRAGMA synchronous=FULL");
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
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errmsg(m_db);
      sqlite3_free(message);
      throw StoreFailure{text};
    }
  }

  bool in_transaction() const { return sqlite3_get_autocommit(m_db) == 0; }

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
    static const std::string sql = std::string("INSERT INTO runs(") + kRunColumns +
                                   ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,"
                                   "?16,?17,?18,?19,?20,?21,?22,?23,?24,?25)";
    auto stmt = prepare(sql);
    bind_run(stmt, run);
    stmt.step();
  }

  void update_run(const RunRow& run) override {
    static const std::string sql = std::string("REPLACE INTO runs(") + kRunColumns +
                                   ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,"
                                   "?16,?17,?18,?19,?20,?21,?22,?23,?24,?25)";
    auto stmt = prepare(sql);
    bind_run(stmt, run);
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
        std::string("SELECT ") + kRunColumns +
        " FROM runs WHERE run_id IN (SELECT friend_id FROM friendships WHERE run_id = ?1) "
        "AND status <> 'killed' ORDER BY created_at";
    return run_list(sql, [&](Statement& stmt) { stmt.text(1, run_id); });
  }

  int64_t friend_count(std::string_view run_id) override {
    auto stmt = prepare("SELECT count(*) FROM friendships WHERE run_id = ?1");
    stmt.text(1, run_id);
    stmt.step();
    return stmt.column_int(0);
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

  int64_t guests_present(std::string_view host_id, int64_t now_ms) override {
    auto stmt = prepare(
        "SELECT count(*) FROM visits WHERE host_id = ?1 AND claimed_at > 0 AND "
        "claimed_at + duration_seconds * 1000 > ?2");
    stmt.text(1, host_id).integer(2, now_ms);
    stmt.step();
    return stmt.column_int(0);
  }

  void mark_visit_claimed(int64_t visit_id, int64_t now_ms) override {
    auto stmt = prepare("UPDATE visits SET claimed_at = ?2 WHERE id = ?1");
    stmt.integer(1, visit_id).integer(2, now_ms);
    stmt.step();
  }

  std::vector<RunRow> ranking(int64_t limit) override {
    static const std::string sql = std::string("SELECT ") + kRunColumns +
                                   " FROM runs WHERE status <> 'killed' AND ranking_visibility <> "
                                   "'hidden' ORDER BY xp DESC, created_at LIMIT ?1";
    return run_list(sql, [&](Statement& stmt) { stmt.integer(1, limit); });
  }

  std::vector<RunRow> hall_of_fame(int64_t limit) override {
    static const std::string sql = std::string("SELECT ") + kRunColumns +
                                   " FROM runs WHERE status = 'killed' ORDER BY xp DESC, "
                                   "killed_at LIMIT ?1";
    return run_list(sql, [&](Statement& stmt) { stmt.integer(1, limit); });
  }

 private:
  explicit SqliteConnection(sqlite3* db) : m_db(db) {}

  Statement prepare(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        throw StoreFailure{sqlite3_errmsg(m_db)};
      }
      found = m_statements.emplace(sql, stmt).first;
    }
    return Statement(m_db, found->second);
  }

  std::optional<RunRow> run_where(const char* condition, std::string_view value, bool as_blob) {
    auto stmt = prepare(std::string("SELECT ") + kRunColumns + " FROM runs WHERE " + condition);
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

  sqlite3* m_db;
  std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

SqliteStore::SqliteStore(std::filesystem::path path) : m_path(std::move(path)) {}

SqliteStore::~SqliteStore() = default;

Result<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::filesystem::path& path) {
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
  }
  auto store = std::unique_ptr<SqliteStore>(new SqliteStore(path));
  auto connection = SqliteConnection::open(path);
  if (!connection) {
    return make_error(connection.error());
  }
  try {
    (*connection)->exec(kSchema);
  } catch (const StoreFailure& failure) {
    return make_error("Datenbank-Schema kann nicht angelegt werden: " + failure.text);
  }
  store->give_back(std::move(*connection));
  return store;
}

Result<std::unique_ptr<SqliteConnection>> SqliteStore::lease() {
  {
    std::lock_guard lock(m_pool_mutex);
    if (!m_idle.empty()) {
      auto connection = std::move(m_idle.back());
      m_idle.pop_back();
      return connection;
    }
  }
  return SqliteConnection::open(m_path);
}

void SqliteStore::give_back(std::unique_ptr<SqliteConnection> connection) {
  std::lock_guard lock(m_pool_mutex);
  m_idle.push_back(std::move(connection));
}

Result<void> SqliteStore::run(const std::function<void(StoreTx&)>& body, bool writing) {
  auto leased = lease();
  if (!leased) {
    return make_error(leased.error());
  }
  auto connection = std::move(*leased);
  std::unique_lock<std::mutex> writer(m_write_mutex, std::defer_lock);
  if (writing) {
    writer.lock();
  }
  Result<void> result = success();
  try {
    connection->exec(writing ? "BEGIN IMMEDIATE" : "BEGIN");
    body(*connection);
    connection->exec("COMMIT");
  } catch (const StoreFailure& failure) {
    result = make_error(failure.text);
  } catch (const std::exception& failure) {
    result = make_error(failure.what());
  }
  if (connection->in_transaction()) {
    try {
      connection->exec("ROLLBACK");
    } catch (const StoreFailure&) {
      // The connection is dropped below; SQLite rolls back on close.
      return result;
    }
  }
  if (writer.owns_lock()) {
    writer.unlock();
  }
  give_back(std::move(connection));
  return result;
}

Result<void> SqliteStore::read(const std::function<void(StoreTx&)>& body) {
  return run(body, false);
}

Result<void> SqliteStore::write(const std::function<void(StoreTx&)>& body) {
  return run(body, true);
}

}  // namespace vesk::game
