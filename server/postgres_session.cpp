#include "postgres_session.h"

#include <endian.h>
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "game_store.h"
#include "postgres_address.h"
#include "server_log.h"

namespace vesk::game {

namespace {

constexpr int kBinary = 1;

// On TCP: an idle connection is probed after 5 s without traffic, every 2 s,
// and given up after 3 probes without an answer; data the other side has not
// acknowledged for 5 s ends the connection too.
constexpr auto kKeepAliveIdle = std::chrono::seconds(5);
constexpr auto kKeepAliveInterval = std::chrono::seconds(2);
constexpr int kKeepAliveProbes = 3;
constexpr auto kUnacknowledgedTime = std::chrono::milliseconds(5000);

constexpr const char* kNoAnswer = "keine Antwort vor Ablauf der Frist";
constexpr const char* kNoTimeLeft = "keine Zeit mehr für die Anweisung";

// A statement the database ends this long before the deadline at the
// latest has its answer back in time.
constexpr auto kLatestStatementEnd = kAnswerTime / 2;

enum class SocketWait { Ready = 1, TimedOut };

// Waits until the socket is ready for `events` (or failed: libpq then
// finds out why) or the deadline has passed.
SocketWait wait_for_socket(int socket, short events, PgClock::time_point deadline) {
  while (true) {
    const auto left_ms =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - PgClock::now()).count();
    if (left_ms <= 0) {
      return SocketWait::TimedOut;
    }
    if (socket < 0) {
      return SocketWait::Ready;
    }
    pollfd waiting{socket, events, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(std::min<int64_t>(left_ms, INT_MAX)));
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      return SocketWait::Ready;
    }
  }
}

// libpq's messages end in a newline and may span lines; a log line must not.
std::string one_line(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\n') {
      c = ' ';
    }
  }
  return text;
}

// PostgreSQL's warnings go to the failure log as one line; its notices
// ("relation … already exists, skipping") say nothing to an operator.
// Called from inside libpq: nothing may be thrown through it.
void log_warning(void*, const pg_result* result) noexcept {
  const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (severity && (std::strcmp(severity, "WARNING") == 0)) {
    try {
      log_failure(std::string("PostgreSQL: ") +
                  one_line(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)));
    } catch (const std::bad_alloc&) {
      // No memory for the line.
    }
  }
}

// Out of memory, in this process (libpq's own failures carry no SQLSTATE
// and say so) or in the database's: std::bad_alloc, as anywhere else in
// the server.
bool out_of_memory(const char* state, const char* message) {
  if (state && *state) {
    return std::strcmp(state, "53200") == 0;
  }
  return message && std::strstr(message, "out of memory");
}

}  // namespace

PgParams& PgParams::text(std::string_view value) {
  // libpq takes a pointer for an empty value too; "" gives it one.
  m_values.push_back(value.empty() ? "" : value.data());
  m_lengths.push_back(static_cast<int>(value.size()));
  return *this;
}

PgParams& PgParams::integer(int64_t value) {
  auto& bytes = m_integers.emplace_back();
  const uint64_t network = htobe64(static_cast<uint64_t>(value));
  std::memcpy(bytes.data(), &network, bytes.size());
  m_values.push_back(bytes.data());
  m_lengths.push_back(static_cast<int>(bytes.size()));
  return *this;
}

PgParams& PgParams::integer(std::optional<int64_t> value) {
  if (value) {
    return integer(*value);
  }
  m_values.push_back(nullptr);
  m_lengths.push_back(0);
  return *this;
}

PgRows::PgRows(pg_result* result) : m_result(result, PQclear) {}

int PgRows::count() const {
  return PQntuples(m_result.get());
}

std::string PgRows::text(int row, int column) const {
  return std::string(PQgetvalue(m_result.get(), row, column),
                     static_cast<size_t>(PQgetlength(m_result.get(), row, column)));
}

int64_t PgRows::integer(int row, int column) const {
  const char* bytes = PQgetvalue(m_result.get(), row, column);
  if (PQgetlength(m_result.get(), row, column) == 4) {
    uint32_t network = 0;
    std::memcpy(&network, bytes, sizeof network);
    return static_cast<int32_t>(be32toh(network));
  }
  uint64_t network = 0;
  std::memcpy(&network, bytes, sizeof network);
  return static_cast<int64_t>(be64toh(network));
}

int64_t PgRows::changed() const {
  const char* count = PQcmdTuples(m_result.get());
  return count && *count ? std::stoll(count) : 0;
}

namespace {

// Takes libpq's connection steps until the connection is made or the
// deadline has passed: the failure's text, none when connected.
std::optional<std::string> connect_by(pg_conn* connection, PgClock::time_point deadline) {
  // libpq's rule: before the first step, wait as if it asked to write.
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;
  while (step != PGRES_POLLING_OK) {
    if (step == PGRES_POLLING_FAILED || PQstatus(connection) == CONNECTION_BAD) {
      return one_line(PQerrorMessage(connection));
    }
    const short events = step == PGRES_POLLING_READING ? POLLIN : POLLOUT;
    if (wait_for_socket(PQsocket(connection), events, deadline) == SocketWait::TimedOut) {
      return std::string(kNoAnswer);
    }
    step = PQconnectPoll(connection);
  }
  return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<PgSession>> PgSession::open(const std::string& url,
                                                   const std::string& password,
                                                   PgClock::time_point deadline,
                                                   std::chrono::milliseconds statement_time) {
  const std::string idle_s = std::to_string(kKeepAliveIdle.count());
  const std::string interval_s = std::to_string(kKeepAliveInterval.count());
  const std::string probes = std::to_string(kKeepAliveProbes);
  const std::string unacknowledged_ms = std::to_string(kUnacknowledgedTime.count());
  // Values in the address win over those before it: they come after it is read.
  const char* keywords[] = {
      "keepalives",       "keepalives_idle", "keepalives_interval",       "keepalives_count",
      "tcp_user_timeout", "dbname",          "fallback_application_name", nullptr};
  const char* values[] = {"1",
                          idle_s.c_str(),
                          interval_s.c_str(),
                          probes.c_str(),
                          unacknowledged_ms.c_str(),
                          url.c_str(),
                          "vesk-game-server",
                          nullptr};
  pg_conn* connection = PQconnectStartParams(keywords, values, 1);
  if (!connection) {
    throw std::bad_alloc();
  }
  if (auto failed = connect_by(connection, deadline)) {
    if (out_of_memory(nullptr, failed->c_str())) {
      PQfinish(connection);
      throw std::bad_alloc();
    }
    std::string text = unreachable_error(without_secret(*failed, password));
    PQfinish(connection);
    return make_error(std::move(text));
  }
  PQsetNoticeReceiver(connection, log_warning, nullptr);
  // Sending never blocks either: what the socket does not take at once
  // goes out while the session waits for the answer.
  PQsetnonblocking(connection, 1);
  auto session = std::unique_ptr<PgSession>(
      new PgSession(connection, password, deadline, statement_time.count()));
  try {
    // A write counts as done once it is on disk, whatever the database's
    // default: the client is told so.
    session->exec("SET statement_timeout = " + std::to_string(statement_time.count()) +
                  "; SELECT set_config('synchronous_commit', 'on', false) "
                  "WHERE current_setting('synchronous_commit') = 'off'");
  } catch (const PgFailure& failure) {
    if (session->broken()) {
      return make_error(unreachable_error(failure.text));
    }
    return make_error("Datenbank-Verbindung kann nicht vorbereitet werden: " + failure.text);
  }
  return session;
}

PgSession::PgSession(pg_conn* connection, std::string password, PgClock::time_point deadline,
                     int64_t statement_time_ms)
    : m_connection(connection),
      m_password(std::move(password)),
      m_deadline(deadline),
      m_session_statement_time_ms(statement_time_ms),
      m_statement_time_ms(statement_time_ms) {}

PgSession::~PgSession() {
  PQfinish(m_connection);
}

void PgSession::set_deadline(PgClock::time_point deadline) {
  m_deadline = deadline;
}

bool PgSession::broken() const {
  return m_given_up || PQstatus(m_connection) != CONNECTION_OK;
}

bool PgSession::in_transaction() const {
  return PQtransactionStatus(m_connection) != PQTRANS_IDLE;
}

void PgSession::fail(pg_result* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (out_of_memory(state, primary ? primary : PQerrorMessage(m_connection))) {
    PQclear(result);
    throw std::bad_alloc();
  }
  PgFailure failure{
      without_secret(one_line(primary ? primary : PQerrorMessage(m_connection)), m_password),
      state ? state : ""};
  PQclear(result);
  throw failure;
}

PgRows PgSession::checked(pg_result* result) {
  const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    fail(result);
  }
  return PgRows(result);
}

void PgSession::check_usable() const {
  if (m_given_up) {
    throw PgFailure{kNoAnswer, ""};
  }
}

int64_t PgSession::statement_time_ms(PgClock::time_point now) const {
  const int64_t left_ms =
      std::chrono::floor<std::chrono::milliseconds>(m_deadline - kAnswerTime - now).count();
  // statement_timeout 0 would mean none at all.
  if (left_ms < 1) {
    throw PgFailure{kNoTimeLeft, std::string(kStatementCancelled)};
  }
  return left_ms;
}

bool PgSession::ends_in_time(PgClock::time_point now, int64_t statement_time_ms) const {
  return now + std::chrono::milliseconds(statement_time_ms) <= m_deadline - kLatestStatementEnd;
}

void PgSession::begin(const std::string& begin_sql) {
  m_bounding = false;
  const auto now = PgClock::now();
  // The session's own statement time serves a transaction that begins
  // early enough, as most do: no statement more.
  if (ends_in_time(now, m_session_statement_time_ms)) {
    exec(begin_sql);
    m_statement_time_ms = m_session_statement_time_ms;
  } else {
    const int64_t time_ms = statement_time_ms(now);
    exec(begin_sql + "; SET LOCAL statement_timeout = " + std::to_string(time_ms));
    m_statement_time_ms = time_ms;
  }
  m_bounding = true;
}

void PgSession::keep_statements_within_deadline() {
  if (!m_bounding) {
    return;
  }
  // After a failed statement nothing but the rollback goes out; after the
  // transaction its own statement time is gone.
  if (PQtransactionStatus(m_connection) != PQTRANS_INTRANS) {
    m_bounding = false;
    return;
  }
  const auto now = PgClock::now();
  if (ends_in_time(now, m_statement_time_ms)) {
    return;
  }
  const int64_t time_ms = statement_time_ms(now);
  checked(answer(PQsendQuery(
      m_connection, ("SET LOCAL statement_timeout = " + std::to_string(time_ms)).c_str())));
  m_statement_time_ms = time_ms;
}

void PgSession::await_socket(short events) {
  if (wait_for_socket(PQsocket(m_connection), events, m_deadline) == SocketWait::TimedOut) {
    m_given_up = true;
    throw PgFailure{kNoAnswer, ""};
  }
}

pg_result* PgSession::answer(int sent) {
  if (!sent) {
    return nullptr;
  }
  // libpq's rule for a connection that does not block: while output is
  // left, wait until the socket can take more or has something to read.
  while (PQflush(m_connection) == 1) {
    await_socket(POLLIN | POLLOUT);
    if (!PQconsumeInput(m_connection)) {
      break;
    }
  }
  std::unique_ptr<pg_result, decltype(&PQclear)> kept(nullptr, PQclear);
  while (true) {
    while (PQisBusy(m_connection)) {
      await_socket(POLLIN);
      if (!PQconsumeInput(m_connection)) {
        break;
      }
    }
    if (PQisBusy(m_connection) && PQstatus(m_connection) == CONNECTION_OK) {
      // Reading failed with the connection still up: getting the result
      // would wait without a bound.
      m_given_up = true;
      return nullptr;
    }
    pg_result* next = PQgetResult(m_connection);
    if (!next) {
      return kept.release();
    }
    // As PQexec: the first error, else the last result.
    if (kept && PQresultStatus(kept.get()) == PGRES_FATAL_ERROR) {
      PQclear(next);
    } else {
      kept.reset(next);
    }
    if (PQstatus(m_connection) != CONNECTION_OK) {
      return kept.release();
    }
  }
}

PgRows PgSession::run(const std::string& sql, const PgParams& params) {
  check_usable();
  keep_statements_within_deadline();
  auto found = m_statements.find(sql);
  if (found == m_statements.end()) {
    const std::string name = "s" + std::to_string(m_statements.size());
    checked(answer(PQsendPrepare(m_connection, name.c_str(), sql.c_str(), 0, nullptr)));
    found = m_statements.emplace(sql, name).first;
  }
  const std::vector<int> formats(params.m_values.size(), kBinary);
  return checked(answer(PQsendQueryPrepared(
      m_connection, found->second.c_str(), static_cast<int>(params.m_values.size()),
      params.m_values.data(), params.m_lengths.data(), formats.data(), kBinary)));
}

void PgSession::exec(const std::string& sql) {
  check_usable();
  checked(answer(PQsendQuery(m_connection, sql.c_str())));
}

}  // namespace vesk::game
