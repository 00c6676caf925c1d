// PostgresStore: the GameStore on a PostgreSQL database, for several server
// processes on one database (behind one address, or for an update without
// downtime). Chosen with --db postgresql://USER@HOST/DATABASE; the password
// best comes from a password file (PGPASSFILE) or PGPASSWORD, as for psql.
//
//   auto store = PostgresStore::open("postgresql://vesk@db.internal/vesk");
//   if (!store) { std::cerr << store.error(); return 1; }
//
// At open the store brings the schema up to date (postgres_schema.h). Each
// read runs in a read-only snapshot; each write in a transaction that holds
// its rows with locks (postgres_tx.h) and is committed with
// synchronous_commit on before write() returns. A write that PostgreSQL
// ended to break a deadlock, or whose connection broke before its commit
// was sent, runs again on a fresh connection; a write whose commit got no
// answer is reported failed (its fate is unknown). The allowances live in
// the database and count by the database server's clock, the one clock all
// instances share; a thread drops buckets that are full again once a
// minute and counts anew the clients each allowance by address holds.
//
// Bounded waits: a read, a write or an allowance waits on the database
// kTransactionTime at most in all (for a free connection, connecting, each
// statement, and its runs again). The database itself ends a statement
// that would outlast that time (postgres_session.h): a row held by another
// transaction, a statement that runs long, fails that request only, with
// an error that begins with kStoreBusy, and the connection serves on. A
// caller waits for a free connection, in turn, until kLeastWorkTime and
// the statements' kAnswerTime are left of its time, and is then refused
// with kStoreBusy too. The database counts as unreachable only when a
// connection fails: connecting fails or runs out of time, a connection
// breaks, or a statement goes unanswered until the deadline although the
// database would have ended it (a hung host, a silent path); the error then
// begins with kStoreUnreachable (game_store.h). While the database is found
// unreachable, a caller that finds no free connection is refused at once
// rather than wait, and one caller at a time tries a new connection: few
// requests wait on the database, and those that need none are served as
// usual. The first transaction that gets through again ends that; the
// server serves on without restart.
//
// Thread rules: any thread. At most kMaxConnections connections per
// process, opened on demand; callers wait for a free one in the order they
// came.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game_store.h"
#include "postgres_session.h"

namespace vesk::game {

class PostgresStore final : public GameStore {
 public:
  static constexpr int kMaxConnections = 24;
  // Well inside the pages' own time-out (4 s), so they get the answer.
  static constexpr auto kTransactionTime = std::chrono::milliseconds(3000);
  // What a caller keeps of its time for its transaction's statements,
  // beside their kAnswerTime, when it waits for a free connection.
  static constexpr auto kLeastWorkTime = std::chrono::milliseconds(250);
  // The database ends a statement after this, so that one sent early in a
  // request is answered before its kTransactionTime is up; later ones get
  // less (postgres_session.h).
  static constexpr std::chrono::milliseconds kStatementTime = kTransactionTime - kAnswerTime;
  // Connecting at start, and bringing the schema up to date, which may
  // build an index over every run.
  static constexpr auto kOpenTime = std::chrono::milliseconds(10'000);
  static constexpr auto kSchemaTime = std::chrono::milliseconds(600'000);

  // clock: the allowances' (allowance.h); empty: the database server's.
  static Result<std::unique_ptr<PostgresStore>> open(const std::string& url,
                                                     AllowanceClock clock = {});
  ~PostgresStore() override;

  Result<void> read(const std::function<void(StoreTx&)>& body) override;
  Result<void> write(const std::function<void(StoreTx&)>& body) override;
  Result<std::optional<int64_t>> take_allowance(const Allowance& allowance,
                                                std::string_view key) override;

 private:
  class Lease;

  // When a transaction whose connection broke may run again.
  enum class Rerun {
    // Whenever: running it twice changes nothing that counts (a read; a
    // bucket update, which costs at most one request).
    Always = 1,
    // Only when its commit never went out: a commit without an answer may
    // have happened, and running it again could count a pat twice.
    BeforeCommit,
  };
  // How a transaction opens, and when it may run again.
  struct TxKind {
    const char* begin;
    Rerun rerun;
  };
  static const TxKind kReadTx;
  static const TxKind kWriteTx;
  static const TxKind kAllowanceTx;

  PostgresStore(std::string url, std::string password, AllowanceClock clock);
  Result<void> update_schema(PgSession& session);
  // Runs `step` in one transaction of the kind on a leased session: again
  // on a fresh one when PostgreSQL undid it (a deadlock) or its connection
  // broke and the kind allows it, up to a few times within kTransactionTime.
  // std::bad_alloc passes.
  Result<void> in_transaction(const TxKind& kind, const std::function<void(PgSession&)>& step);
  static bool may_run_again(const TxKind& kind, const PgFailure& failure, const PgSession& session,
                            bool committing);
  // A session whose waits end at `deadline`: an idle one, else a new one
  // while fewer than kMaxConnections are open; else the next one given
  // back, in the order the callers came, while kLeastWorkTime is left.
  // While the database is found unreachable, nobody waits for one, and one
  // caller at a time tries a new connection; a failed one marks it so.
  Result<std::unique_ptr<PgSession>> lease(PgClock::time_point deadline);
  // Back into the pool, or straight to the first caller waiting; a broken
  // session is closed, and the idle ones are then taken for stale (the
  // database went away or stopped answering).
  void give_back(std::unique_ptr<PgSession> session) noexcept;
  // Closes the session alone: the idle ones are not to blame.
  void discard(std::unique_ptr<PgSession> session) noexcept;
  // A session's place in the pool came free: to the first caller waiting,
  // who opens a new one in it, else given up. Under m_pool_mutex.
  void pass_on_place();
  // Whether the last transaction found the database unreachable.
  void note_reachable(bool reachable);
  void sweep_allowances();

  // A caller waiting for a session, on its own stack: first in line gets
  // the next session given back, or the next place that comes free.
  struct Waiter {
    std::condition_variable woken;
    std::unique_ptr<PgSession> handed;
    bool may_open = false;  // a place came free: open a session in it
    Waiter* next = nullptr;
    Waiter* previous = nullptr;
  };
  void line_up(Waiter& waiter);
  void leave_line(Waiter& waiter);

  // An idle session, and the pool's generation when it was given back:
  // one of an older generation may be stale and is closed when found.
  struct IdleSession {
    std::unique_ptr<PgSession> session;
    int64_t generation = 0;
  };

  std::string m_url;
  std::string m_password;  // kept out of every error text
  AllowanceClock m_clock;  // empty: the database server's
  std::mutex m_pool_mutex;
  // Room for every session is reserved up front: sessions go back from
  // destructors, which must not allocate.
  std::vector<IdleSession> m_idle;
  int m_open = 0;            // sessions idle or leased
  int64_t m_generation = 0;  // one up whenever a session comes back broken
  bool m_unreachable = false;
  bool m_probing = false;  // a caller tries a new connection while unreachable
  Waiter* m_first_waiting = nullptr;
  Waiter* m_last_waiting = nullptr;
  // When a session last came back unbroken: the database answered then.
  PgClock::time_point m_answered_at{};

  std::mutex m_sweep_mutex;
  std::condition_variable m_sweep_stop;
  bool m_closing = false;
  std::thread m_sweeper;
};

}  // namespace vesk::game
