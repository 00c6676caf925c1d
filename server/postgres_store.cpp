#include "postgres_store.h"

#include <chrono>
#include <new>
#include <random>

#include "malloc_arenas.h"
#include "postgres_address.h"
#include "postgres_schema.h"
#include "postgres_tx.h"
#include "server_log.h"
#include "time_text.h"

namespace vesk::game {

namespace {

// Enough for a write that loses a few deadlocks in a row; each try waits a
// little longer, at random, so the two sides do not meet again.
constexpr int kMaxAttempts = 5;
constexpr auto kSweepPeriod = std::chrono::seconds(60);

// Deadlock, or a serialization failure: PostgreSQL undid the transaction.
bool lost_a_conflict(const PgFailure& failure) {
  return failure.sqlstate == "40P01" || failure.sqlstate == "40001";
}

void pause_before(int attempt) {
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> pause_ms(0, 5 * attempt);
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
}

}  // namespace

const PostgresStore::TxKind PostgresStore::kReadTx{
    "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", Rerun::Always};
const PostgresStore::TxKind PostgresStore::kWriteTx{"BEGIN", Rerun::BeforeCommit};
// A lost bucket update costs nothing worth a disk flush.
const PostgresStore::TxKind PostgresStore::kAllowanceTx{
    "BEGIN; SET LOCAL synchronous_commit TO off", Rerun::Always};

bool PostgresStore::may_run_again(const TxKind& kind, const PgFailure& failure,
                                  const PgSession& session, bool committing) {
  if (lost_a_conflict(failure)) {
    return true;
  }
  return session.broken() && (kind.rerun == Rerun::Always || !committing);
}

// A session out of the pool for one transaction; back into it at the end,
// with a transaction left open by a failure undone first.
class PostgresStore::Lease {
 public:
  Lease(PostgresStore& store, std::unique_ptr<PgSession> session)
      : m_store(store), m_session(std::move(session)) {}
  ~Lease() {
    if (!m_session->broken() && m_session->in_transaction()) {
      // A transaction that ran out of time still gets its rollback answered.
      m_session->set_deadline(PgClock::now() + kAnswerTime);
      try {
        m_session->exec("ROLLBACK");
      } catch (...) {
        // Closing it ends the transaction.
        m_store.discard(std::move(m_session));
        return;
      }
    }
    m_store.give_back(std::move(m_session));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  PgSession& operator*() { return *m_session; }
  PgSession* operator->() { return m_session.get(); }

 private:
  PostgresStore& m_store;
  std::unique_ptr<PgSession> m_session;
};

PostgresStore::PostgresStore(std::string url, std::string password, AllowanceClock clock)
    : m_url(std::move(url)), m_password(std::move(password)), m_clock(std::move(clock)) {
  // A session goes back from a destructor: room for all of them up front.
  m_idle.reserve(kMaxConnections);
}

PostgresStore::~PostgresStore() {
  {
    std::lock_guard lock(m_sweep_mutex);
    m_closing = true;
  }
  m_sweep_stop.notify_one();
  if (m_sweeper.joinable()) {
    m_sweeper.join();
  }
}

Result<std::unique_ptr<PostgresStore>> PostgresStore::open(const std::string& url,
                                                           AllowanceClock clock) {
  auto password = postgres_url_password(url);
  if (!password) {
    return make_error(password.error());
  }
  auto store = std::unique_ptr<PostgresStore>(new PostgresStore(url, *password, std::move(clock)));
  auto session = PgSession::open(url, *password, PgClock::now() + kOpenTime, kStatementTime);
  if (!session) {
    return make_error(session.error());
  }
  if (auto updated = store->update_schema(**session); !updated) {
    return make_error(updated.error());
  }
  store->m_open = 1;
  store->give_back(std::move(*session));
  store->m_sweeper = std::thread([raw = store.get()] {
    take_malloc_arena();
    raw->sweep_allowances();
  });
  return store;
}

Result<void> PostgresStore::update_schema(PgSession& session) {
  session.set_deadline(PgClock::now() + kSchemaTime);
  try {
    session.exec("BEGIN; SET LOCAL statement_timeout = 0");
    // Other processes starting now wait here, then find the steps done.
    session.run("SELECT pg_advisory_xact_lock($1)", PgParams().integer(kSchemaLockKey));
    session.exec("CREATE TABLE IF NOT EXISTS schema_version(version BIGINT PRIMARY KEY)");
    const int64_t done =
        session.run("SELECT coalesce(max(version), 0) FROM schema_version").integer(0, 0);
    for (const auto& step : postgres_schema_steps()) {
      if (step.version > done) {
        session.exec(step.sql);
        session.run("INSERT INTO schema_version(version) VALUES($1)",
                    PgParams().integer(step.version));
      }
    }
    session.exec("COMMIT");
  } catch (const PgFailure& failure) {
    return make_error("Datenbank-Schema kann nicht angelegt werden: " + failure.text);
  }
  return success();
}

void PostgresStore::line_up(Waiter& waiter) {
  waiter.previous = m_last_waiting;
  waiter.next = nullptr;
  (m_last_waiting ? m_last_waiting->next : m_first_waiting) = &waiter;
  m_last_waiting = &waiter;
}

void PostgresStore::leave_line(Waiter& waiter) {
  if (waiter.previous == nullptr && m_first_waiting != &waiter) {
    return;  // taken out of the line already
  }
  (waiter.previous ? waiter.previous->next : m_first_waiting) = waiter.next;
  (waiter.next ? waiter.next->previous : m_last_waiting) = waiter.previous;
  waiter.previous = nullptr;
  waiter.next = nullptr;
}

Result<std::unique_ptr<PgSession>> PostgresStore::lease(PgClock::time_point deadline) {
  const auto began = PgClock::now();
  // A session found later would leave its statements too little time.
  const auto wait_end = deadline - kAnswerTime - kLeastWorkTime;
  bool probing = false;
  while (true) {
    std::unique_ptr<PgSession> stale;
    {
      std::unique_lock lock(m_pool_mutex);
      // While the database is found unreachable, one caller at a time
      // tries a new connection; the others are refused at once.
      const bool may_open = m_open < kMaxConnections && !(m_unreachable && m_probing);
      // Nobody waits ahead of this caller.
      const bool first = m_first_waiting == nullptr;
      if (first && !m_idle.empty()) {
        IdleSession idle = std::move(m_idle.back());
        m_idle.pop_back();
        if (idle.generation == m_generation) {
          idle.session->set_deadline(deadline);
          return std::move(idle.session);
        }
        stale = std::move(idle.session);
        --m_open;
      } else if (first && may_open) {
        ++m_open;
        probing = m_unreachable;
        m_probing = m_probing || probing;
        break;
      } else if (m_unreachable) {
        return make_error(unreachable_error("keine freie Verbindung"));
      } else {
        Waiter waiter;
        line_up(waiter);
        waiter.woken.wait_until(lock, wait_end,
                                [&] { return waiter.handed || waiter.may_open || m_unreachable; });
        leave_line(waiter);
        if (waiter.handed) {
          waiter.handed->set_deadline(deadline);
          return std::move(waiter.handed);
        }
        if (waiter.may_open && !(m_unreachable && m_probing)) {
          probing = m_unreachable;
          m_probing = m_probing || probing;
          break;
        }
        if (waiter.may_open) {
          pass_on_place();
        }
        if (m_unreachable) {
          return make_error(unreachable_error("keine freie Verbindung"));
        }
        // Every session stayed in use. When none came back while this
        // caller waited, the database gave no sign of life meanwhile.
        if (m_answered_at < began) {
          return make_error(unreachable_error("keine freie Verbindung, keine Antwort"));
        }
        return make_error(busy_error("keine freie Verbindung"));
      }
    }
    // Closed outside the lock; its place may go to this caller.
    stale = nullptr;
  }
  // Settles the place taken above: kept by a new session, else passed on.
  auto settle = [&](bool opened) {
    std::lock_guard lock(m_pool_mutex);
    m_probing = m_probing && !probing;
    if (!opened) {
      pass_on_place();
    }
  };
  try {
    auto session = PgSession::open(m_url, m_password, deadline, kStatementTime);
    settle(static_cast<bool>(session));
    if (!session) {
      note_reachable(false);
    }
    return session;
  } catch (const std::bad_alloc&) {
    // Without its place back, every such failure would shrink the pool.
    settle(false);
    throw;
  }
}

void PostgresStore::pass_on_place() {
  if (Waiter* first = m_first_waiting) {
    leave_line(*first);
    first->may_open = true;
    first->woken.notify_one();
    return;
  }
  --m_open;
}

void PostgresStore::give_back(std::unique_ptr<PgSession> session) noexcept {
  {
    std::lock_guard lock(m_pool_mutex);
    if (session->broken()) {
      ++m_generation;
      pass_on_place();
    } else if (Waiter* first = m_first_waiting) {
      m_answered_at = PgClock::now();
      leave_line(*first);
      first->handed = std::move(session);
      first->woken.notify_one();
    } else {
      m_answered_at = PgClock::now();
      m_idle.push_back(IdleSession{std::move(session), m_generation});
    }
  }
  // A broken one closes here, outside the lock.
  session = nullptr;
}

void PostgresStore::discard(std::unique_ptr<PgSession> session) noexcept {
  {
    std::lock_guard lock(m_pool_mutex);
    pass_on_place();
  }
  session = nullptr;
}

void PostgresStore::note_reachable(bool reachable) {
  std::lock_guard lock(m_pool_mutex);
  if (m_unreachable == !reachable) {
    return;
  }
  m_unreachable = !reachable;
  // Callers waiting for a session stop waiting.
  for (Waiter* waiter = m_first_waiting; waiter; waiter = waiter->next) {
    waiter->woken.notify_one();
  }
}

Result<void> PostgresStore::in_transaction(const TxKind& kind,
                                           const std::function<void(PgSession&)>& step) {
  const auto deadline = PgClock::now() + kTransactionTime;
  for (int attempt = 1;; ++attempt) {
    // A lease that fails has marked the database as it found it.
    auto leased = lease(deadline);
    if (!leased) {
      return make_error(leased.error());
    }
    Lease session(*this, std::move(*leased));
    bool committing = false;
    try {
      session->begin(kind.begin);
      step(*session);
      committing = true;
      session->exec("COMMIT");
      note_reachable(true);
      return success();
    } catch (const PgFailure& failure) {
      if (attempt < kMaxAttempts && PgClock::now() < deadline &&
          may_run_again(kind, failure, *session, committing)) {
        pause_before(attempt);
        continue;
      }
      if (session->broken()) {
        note_reachable(false);
        return make_error(unreachable_error(failure.text));
      }
      // The database answered: the connection serves on.
      note_reachable(true);
      if (failure.sqlstate == kStatementCancelled) {
        return make_error(busy_error(failure.text));
      }
      return make_error(failure.text);
    } catch (const StoreFailure& failure) {
      return make_error(failure.text);
    } catch (const std::bad_alloc&) {
      throw;  // out of memory: answered as any request without memory
    } catch (const std::exception& failure) {
      return make_error(failure.what());
    }
  }
}

Result<void> PostgresStore::read(const std::function<void(StoreTx&)>& body) {
  return in_transaction(kReadTx, [&](PgSession& session) {
    PostgresTx tx(session, TxMode::Read, m_clock);
    body(tx);
  });
}

Result<void> PostgresStore::write(const std::function<void(StoreTx&)>& body) {
  return in_transaction(kWriteTx, [&](PgSession& session) {
    PostgresTx tx(session, TxMode::Write, m_clock);
    body(tx);
  });
}

Result<std::optional<int64_t>> PostgresStore::take_allowance(const Allowance& allowance,
                                                             std::string_view key) {
  std::optional<int64_t> wait_s;
  auto done = in_transaction(kAllowanceTx, [&](PgSession& session) {
    wait_s = take_postgres_allowance(session, allowance, key, allowance_time(m_clock));
  });
  if (!done) {
    return make_error(done.error());
  }
  return wait_s;
}

void PostgresStore::sweep_allowances() {
  while (true) {
    {
      std::unique_lock lock(m_sweep_mutex);
      if (m_sweep_stop.wait_for(lock, kSweepPeriod, [&] { return m_closing; })) {
        return;
      }
    }
    try {
      // Two transactions: the buckets dropped are let go before the rooms
      // are locked, the other way round from a request that makes room.
      auto swept = in_transaction(kAllowanceTx, [&](PgSession& session) {
        drop_full_postgres_allowances(session, allowance_time(m_clock));
      });
      if (swept) {
        swept = in_transaction(kAllowanceTx, count_postgres_allowance_rooms);
      }
      if (!swept) {
        log_failure("Kontingente aufräumen: " + swept.error());
      }
    } catch (const std::bad_alloc&) {
      // No memory for this sweep: the buckets wait for the next one.
    }
  }
}

}  // namespace vesk::game
