// PgSession: one libpq connection to the game's PostgreSQL database, with
// its prepared statements. Parameters and results travel in binary form:
// texts and byte strings as they are, integers as BIGINT.
//
//   auto session = PgSession::open(url, password);
//   PgRows rows = (*session)->run("SELECT xp FROM runs WHERE run_id = $1",
//                                 PgParams().text(run_id));
//   if (rows.count() == 1) xp = rows.integer(0, 0);
//
// A failing statement throws PgFailure (with the SQLSTATE that tells a
// conflict from a fault); its text never holds the password. Out of memory
// (libpq's or the database's) it throws std::bad_alloc, and so does open().
// Thread rules: one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/base/result.h"

struct pg_conn;
struct pg_result;

namespace vesk::game {

struct PgFailure {
  std::string text;
  std::string sqlstate;  // empty: the connection failed
};

// The statement's parameters, $1 first. Texts are referenced, not copied:
// they must outlive the run() they are given to.
class PgParams {
 public:
  PgParams& text(std::string_view value);           // TEXT and BYTEA
  PgParams& integer(int64_t value);                 // BIGINT
  PgParams& integer(std::optional<int64_t> value);  // BIGINT, NULL when none

 private:
  friend class PgSession;
  std::deque<std::array<char, 8>> m_integers;  // stays put while growing
  std::vector<const char*> m_values;
  std::vector<int> m_lengths;
};

class PgRows {
 public:
  explicit PgRows(pg_result* result);
  int count() const;
  std::string text(int row, int column) const;
  int64_t integer(int row, int column) const;
  // Rows an INSERT, UPDATE or DELETE changed.
  int64_t changed() const;

 private:
  std::shared_ptr<pg_result> m_result;
};

class PgSession {
 public:
  // `password`: what to keep out of error texts (postgres_address.h).
  static Result<std::unique_ptr<PgSession>> open(const std::string& url,
                                                 const std::string& password);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // Runs the statement, prepared on its first use on this connection.
  PgRows run(const std::string& sql, const PgParams& params = PgParams());
  // Runs statements without parameters (BEGIN, COMMIT, a schema step).
  void exec(const std::string& sql);
  // The server closed the connection or it broke: the session is done.
  bool broken() const;
  // Inside BEGIN … COMMIT (also after a failed statement there).
  bool in_transaction() const;

 private:
  PgSession(pg_conn* connection, std::string password);
  PgRows checked(pg_result* result);
  [[noreturn]] void fail(pg_result* result);

  pg_conn* m_connection;
  std::string m_password;
  std::unordered_map<std::string, std::string> m_statements;  // SQL -> prepared name
};

}  // namespace vesk::game
