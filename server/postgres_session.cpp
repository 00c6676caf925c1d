#include "postgres_session.h"

#include <endian.h>
#include <libpq-fe.h>

#include <cstring>
#include <new>

#include "postgres_address.h"
#include "server_log.h"

namespace vesk::game {

namespace {

constexpr int kBinary = 1;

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

Result<std::unique_ptr<PgSession>> PgSession::open(const std::string& url,
                                                   const std::string& password) {
  // Values in the address win over these: they come after it is read.
  const char* keywords[] = {"connect_timeout", "dbname", "fallback_application_name", nullptr};
  const char* values[] = {"10", url.c_str(), "vesk-game-server", nullptr};
  pg_conn* connection = PQconnectdbParams(keywords, values, 1);
  if (!connection) {
    throw std::bad_alloc();
  }
  if (PQstatus(connection) != CONNECTION_OK && out_of_memory(nullptr, PQerrorMessage(connection))) {
    PQfinish(connection);
    throw std::bad_alloc();
  }
  if (PQstatus(connection) != CONNECTION_OK) {
    std::string text = "Datenbank nicht erreichbar: " +
                       without_secret(one_line(PQerrorMessage(connection)), password);
    PQfinish(connection);
    return make_error(std::move(text));
  }
  PQsetNoticeReceiver(connection, log_warning, nullptr);
  auto session = std::unique_ptr<PgSession>(new PgSession(connection, password));
  try {
    // A write counts as done once it is on disk, whatever the database's
    // default: the client is told so.
    session->exec(
        "SELECT set_config('synchronous_commit', 'on', false) "
        "WHERE current_setting('synchronous_commit') = 'off'");
  } catch (const PgFailure& failure) {
    return make_error("Datenbank-Verbindung kann nicht vorbereitet werden: " + failure.text);
  }
  return session;
}

PgSession::PgSession(pg_conn* connection, std::string password)
    : m_connection(connection), m_password(std::move(password)) {}

PgSession::~PgSession() {
  PQfinish(m_connection);
}

bool PgSession::broken() const {
  return PQstatus(m_connection) != CONNECTION_OK;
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

PgRows PgSession::run(const std::string& sql, const PgParams& params) {
  auto found = m_statements.find(sql);
  if (found == m_statements.end()) {
    const std::string name = "s" + std::to_string(m_statements.size());
    checked(PQprepare(m_connection, name.c_str(), sql.c_str(), 0, nullptr));
    found = m_statements.emplace(sql, name).first;
  }
  const std::vector<int> formats(params.m_values.size(), kBinary);
  return checked(PQexecPrepared(m_connection, found->second.c_str(),
                                static_cast<int>(params.m_values.size()), params.m_values.data(),
                                params.m_lengths.data(), formats.data(), kBinary));
}

void PgSession::exec(const std::string& sql) {
  checked(PQexec(m_connection, sql.c_str()));
}

}  // namespace vesk::game
