// PgSession: one libpq connection to the game's PostgreSQL database, with
// its prepared statements. Parameters and results travel in binary form:
// texts and byte strings as they are, integers as BIGINT.
//
//   auto session = PgSession::open(url, password, PgClock::now() + 3s, 3s);
//   session->set_deadline(PgClock::now() + 3s);
//   session->begin("BEGIN");
//   PgRows rows = (*session)->run("SELECT xp FROM runs WHERE run_id = $1",
//                                 PgParams().text(run_id));
//   if (rows.count() == 1) xp = rows.integer(0, 0);
//   session->exec("COMMIT");
//
// A failing statement throws PgFailure (with the SQLSTATE that tells a
// conflict from a fault); its text never holds the password. Out of memory
// (libpq's or the database's) it throws std::bad_alloc, and so does open().
//
// No wait on the database outlasts the session's deadline: connecting and
// every statement wait on the socket until then at most, so a database that
// stopped answering (a hung host, a path that drops every packet) costs the
// caller that long and no longer. The database ends each statement after
// the time given at open; inside a transaction opened with begin() it ends
// each one half of kAnswerTime before the deadline at the latest: where
// that time would run past it, the transaction is told a shorter one
// (SET LOCAL statement_timeout, kAnswerTime before the deadline). A
// statement that waits on a row another session holds, or runs long, thus
// fails with kStatementCancelled, and the session stays usable once the
// transaction is rolled back. So a statement still unanswered at the
// deadline means the database or the path to it stopped answering: it
// fails and leaves the session broken, as what the database does with it
// is unknown, and the connection is only closed; no work of it stays
// behind there for long. On TCP, keep-alive probes and a time-out for
// unacked data find a dead path while the session sits idle.
// Thread rules: one thread at a time.
#pragma once

#include <array>
#include <chrono>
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

using PgClock = std::chrono::steady_clock;

// Inside a transaction the database ends a statement at least this long
// before the session's deadline, so that its answer is back by then.
inline constexpr auto kAnswerTime = std::chrono::milliseconds(500);

// The SQLSTATE of a statement the database ended for its time
// (statement_timeout) or on a cancel request; also what run() fails with
// when the deadline leaves a statement no time at all.
inline constexpr std::string_view kStatementCancelled = "57014";

struct PgFailure {
  std::string text;
  std::string sqlstate;  // empty: the connection failed or the database did not answer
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
  // Connected and prepared by `deadline`, which then holds for the session's
  // waits until set_deadline; the database ends each of its statements
  // after `statement_time`.
  static Result<std::unique_ptr<PgSession>> open(const std::string& url,
                                                 const std::string& password,
                                                 PgClock::time_point deadline,
                                                 std::chrono::milliseconds statement_time);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // Runs the statement, prepared on its first use on this connection.
  PgRows run(const std::string& sql, const PgParams& params = PgParams());
  // Runs statements without parameters (BEGIN, COMMIT, a schema step).
  void exec(const std::string& sql);
  // Opens a transaction with `begin_sql` (BEGIN …) in whose statements the
  // database keeps kAnswerTime before the deadline; fails with
  // kStatementCancelled, sending nothing, when that leaves no time.
  void begin(const std::string& begin_sql);
  // The latest time the following statements wait for their answers.
  void set_deadline(PgClock::time_point deadline);
  // The server closed the connection, it broke, or a statement went
  // unanswered until the deadline: the session is done.
  bool broken() const;
  // Inside BEGIN … COMMIT (also after a failed statement there).
  bool in_transaction() const;

 private:
  PgSession(pg_conn* connection, std::string password, PgClock::time_point deadline,
            int64_t statement_time_ms);
  // Throws when the session was given up on: nothing more goes out on it.
  void check_usable() const;
  // The milliseconds the database may give a statement sent at `now` so
  // that it ends kAnswerTime before the deadline; throws PgFailure with
  // kStatementCancelled when there are none.
  int64_t statement_time_ms(PgClock::time_point now) const;
  // Whether a statement sent at `now` that the database ends after
  // `statement_time_ms` has its answer back by the deadline.
  bool ends_in_time(PgClock::time_point now, int64_t statement_time_ms) const;
  // Inside a transaction opened with begin(): tells the database a shorter
  // time for its statements once the one it has could outlast the deadline.
  void keep_statements_within_deadline();
  // The answer to what was just sent (`sent`: libpq's return), by the
  // deadline: its first error, else its last result; nullptr when nothing
  // could be sent.
  pg_result* answer(int sent);
  // Waits until the socket is ready for `events`; at the deadline the
  // session is given up on and PgFailure thrown.
  void await_socket(short events);
  PgRows checked(pg_result* result);
  [[noreturn]] void fail(pg_result* result);

  pg_conn* m_connection;
  std::string m_password;
  PgClock::time_point m_deadline;
  bool m_given_up = false;                                    // a wait ran out of time
  int64_t m_session_statement_time_ms;                        // given at open
  int64_t m_statement_time_ms;                                // in the transaction begin() opened
  bool m_bounding = false;                                    // inside such a transaction
  std::unordered_map<std::string, std::string> m_statements;  // SQL -> prepared name
};

}  // namespace vesk::game
