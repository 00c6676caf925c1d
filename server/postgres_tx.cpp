#include "postgres_tx.h"

#include "api_request.h"
#include "run_columns.h"

// PostgreSQL's TEXT holds no NUL character: no stored id or code has one, so
// a lookup by a text with one finds nothing without asking the server
// (which would refuse the parameter).

namespace vesk::game {

namespace {

RunRow read_run(const PgRows& rows, int row) {
  RunRow run;
  int index = 0;
  for (const auto& column : kRunColumnTable) {
    if (column.kind == ColumnKind::Integer) {
      run.*column.integer = rows.integer(row, index);
    } else {
      run.*column.text = rows.text(row, index);
    }
    ++index;
  }
  return run;
}

void bind_column(PgParams& params, const RunColumn& column, const RunRow& run) {
  if (column.kind == ColumnKind::Integer) {
    params.integer(run.*column.integer);
  } else {
    params.text(run.*column.text);
  }
}

MailItem read_mail(const PgRows& rows, int row) {
  MailItem item;
  item.id = rows.integer(row, 0);
  item.run_id = rows.text(row, 1);
  item.kind = rows.text(row, 2);
  item.sender_label = rows.text(row, 3);
  item.payload = rows.text(row, 4);
  item.xp_boost = rows.integer(row, 5);
  item.likes = rows.integer(row, 6);
  item.subs = rows.integer(row, 7);
  item.created_at_ms = rows.integer(row, 8);
  return item;
}

}  // namespace

void PostgresTx::hold_run(std::string_view run_id) {
  if (m_mode != TxMode::Write || m_held.contains(std::string(run_id))) {
    return;
  }
  m_session.run("SELECT 1 FROM runs WHERE run_id = $1 FOR UPDATE", PgParams().text(run_id));
  m_held.emplace(run_id);
}

std::optional<RunRow> PostgresTx::run_where(const char* column, std::string_view value,
                                            Lookup lookup) {
  const bool holding = lookup == Lookup::Held && m_mode == TxMode::Write;
  const std::string sql = "SELECT " + run_column_list() + " FROM runs WHERE " + column + " = $1" +
                          (holding ? " FOR UPDATE" : "");
  const PgRows rows = m_session.run(sql, PgParams().text(value));
  if (rows.count() == 0) {
    return std::nullopt;
  }
  RunRow run = read_run(rows, 0);
  if (holding) {
    m_held.insert(run.run_id);
  }
  return run;
}

std::vector<RunRow> PostgresTx::run_list(const std::string& sql, const PgParams& params) {
  const PgRows rows = m_session.run(sql, params);
  std::vector<RunRow> runs;
  runs.reserve(static_cast<size_t>(rows.count()));
  for (int row = 0; row < rows.count(); ++row) {
    runs.push_back(read_run(rows, row));
  }
  return runs;
}

std::optional<RunRow> PostgresTx::run_by_token_hash(std::string_view hash) {
  return run_where("token_hash", hash, Lookup::Held);
}

std::optional<RunRow> PostgresTx::run_by_recovery_hash(std::string_view hash) {
  return run_where("recovery_hash", hash, Lookup::Held);
}

std::optional<RunRow> PostgresTx::run_by_id(std::string_view run_id) {
  if (holds_nul(run_id)) {
    return std::nullopt;
  }
  return run_where("run_id", run_id, Lookup::Read);
}

std::optional<RunRow> PostgresTx::run_by_pub_code(std::string_view code) {
  if (holds_nul(code)) {
    return std::nullopt;
  }
  return run_where("pub_code", code, Lookup::Held);
}

std::optional<RunRow> PostgresTx::run_by_friend_code(std::string_view code) {
  if (holds_nul(code)) {
    return std::nullopt;
  }
  return run_where("friend_code", code, Lookup::Held);
}

bool PostgresTx::code_in_use(std::string_view code) {
  return m_session
             .run(
                 "SELECT 1 FROM runs WHERE pub_code = $1 UNION ALL SELECT 1 FROM runs WHERE "
                 "friend_code = $1 LIMIT 1",
                 PgParams().text(code))
             .count() > 0;
}

void PostgresTx::insert_run(const RunRow& run) {
  static const std::string sql = [] {
    std::string values;
    for (size_t i = 1; i <= std::size(kRunColumnTable); ++i) {
      values += (i == 1 ? "$" : ",$") + std::to_string(i);
    }
    return "INSERT INTO runs(" + run_column_list() + ") VALUES(" + values + ")";
  }();
  PgParams params;
  for (const auto& column : kRunColumnTable) {
    bind_column(params, column, run);
  }
  m_session.run(sql, params);
}

// UPDATE of the changed columns only, as on SQLite.
void PostgresTx::update_run(const RunRow& before, const RunRow& after) {
  if (before.run_id != after.run_id) {
    throw StoreFailure{"run_id of a run cannot change"};
  }
  std::string sql;
  PgParams params;
  params.text(after.run_id);
  int index = 1;
  for (const auto& column : kRunColumnTable) {
    if (column_differs(column, before, after)) {
      sql += sql.empty() ? "UPDATE runs SET " : ", ";
      sql += std::string(column.name) + " = $" + std::to_string(++index);
      bind_column(params, column, after);
    }
  }
  if (sql.empty()) {
    return;
  }
  m_session.run(sql + " WHERE run_id = $1", params);
}

std::vector<MailItem> PostgresTx::mailbox(std::string_view run_id) {
  const PgRows rows = m_session.run(
      "SELECT id, run_id, kind, sender_label, payload, xp_boost, likes, subs, created_at "
      "FROM mailbox WHERE run_id = $1 ORDER BY id",
      PgParams().text(run_id));
  std::vector<MailItem> items;
  for (int row = 0; row < rows.count(); ++row) {
    items.push_back(read_mail(rows, row));
  }
  return items;
}

int64_t PostgresTx::mailbox_size(std::string_view run_id) {
  // Held first, counted after, in a statement of its own: the count then
  // sees every mail that a writer holding the run before us added.
  hold_run(run_id);
  return m_session.run("SELECT count(*) FROM mailbox WHERE run_id = $1", PgParams().text(run_id))
      .integer(0, 0);
}

int64_t PostgresTx::add_mail(const MailItem& item) {
  hold_run(item.run_id);
  return m_session
      .run(
          "INSERT INTO mailbox(run_id, kind, sender_label, payload, xp_boost, likes, subs, "
          "created_at) VALUES($1,$2,$3,$4,$5,$6,$7,$8) RETURNING id",
          PgParams()
              .text(item.run_id)
              .text(item.kind)
              .text(item.sender_label)
              .text(item.payload)
              .integer(item.xp_boost)
              .integer(item.likes)
              .integer(item.subs)
              .integer(item.created_at_ms))
      .integer(0, 0);
}

void PostgresTx::clear_mailbox(std::string_view run_id) {
  hold_run(run_id);
  m_session.run("DELETE FROM mailbox WHERE run_id = $1", PgParams().text(run_id));
}

void PostgresTx::add_friendship(std::string_view a, std::string_view b) {
  hold_run(a);
  hold_run(b);
  m_session.run(
      "INSERT INTO friendships(run_id, friend_id) VALUES($1,$2),($2,$1) ON CONFLICT DO NOTHING",
      PgParams().text(a).text(b));
}

bool PostgresTx::remove_friendship(std::string_view a, std::string_view b) {
  if (holds_nul(a) || holds_nul(b)) {
    return false;
  }
  return m_session
             .run(
                 "DELETE FROM friendships WHERE (run_id = $1 AND friend_id = $2) OR "
                 "(run_id = $2 AND friend_id = $1)",
                 PgParams().text(a).text(b))
             .changed() > 0;
}

bool PostgresTx::are_friends(std::string_view a, std::string_view b) {
  return m_session
             .run("SELECT 1 FROM friendships WHERE run_id = $1 AND friend_id = $2",
                  PgParams().text(a).text(b))
             .count() > 0;
}

std::vector<RunRow> PostgresTx::friends_of(std::string_view run_id) {
  static const std::string sql =
      "SELECT " + run_column_list() +
      " FROM runs WHERE run_id IN (SELECT friend_id FROM friendships WHERE run_id = $1) "
      "AND status <> 'killed' ORDER BY created_at";
  return run_list(sql, PgParams().text(run_id));
}

int64_t PostgresTx::friend_count(std::string_view run_id) {
  hold_run(run_id);
  return m_session
      .run(
          "SELECT count(*) FROM friendships JOIN runs ON runs.run_id = friendships.friend_id "
          "WHERE friendships.run_id = $1 AND runs.status <> 'killed'",
          PgParams().text(run_id))
      .integer(0, 0);
}

void PostgresTx::remove_friendships(std::string_view run_id) {
  hold_run(run_id);
  m_session.run(
      "DELETE FROM friendships WHERE (run_id, friend_id) IN "
      "(SELECT friend_id, run_id FROM friendships WHERE run_id = $1)",
      PgParams().text(run_id));
  m_session.run("DELETE FROM friendships WHERE run_id = $1", PgParams().text(run_id));
}

void PostgresTx::queue_visit(const VisitRow& visit) {
  m_session.run(
      "INSERT INTO visits(host_id, guest_id, duration_seconds, message, likes, subs, created_at, "
      "claimed_at) VALUES($1,$2,$3,$4,$5,$6,$7,0)",
      PgParams()
          .text(visit.host_id)
          .text(visit.guest_id)
          .integer(visit.duration_seconds)
          .text(visit.message)
          .integer(visit.likes)
          .integer(visit.subs)
          .integer(visit.created_at_ms));
}

std::optional<VisitRow> PostgresTx::oldest_waiting_visit(std::string_view host_id) {
  const PgRows rows = m_session.run(
      "SELECT id, host_id, guest_id, duration_seconds, message, likes, subs, created_at "
      "FROM visits WHERE host_id = $1 AND claimed_at = 0 ORDER BY id LIMIT 1",
      PgParams().text(host_id));
  if (rows.count() == 0) {
    return std::nullopt;
  }
  VisitRow visit;
  visit.id = rows.integer(0, 0);
  visit.host_id = rows.text(0, 1);
  visit.guest_id = rows.text(0, 2);
  visit.duration_seconds = rows.integer(0, 3);
  visit.message = rows.text(0, 4);
  visit.likes = rows.integer(0, 5);
  visit.subs = rows.integer(0, 6);
  visit.created_at_ms = rows.integer(0, 7);
  return visit;
}

void PostgresTx::mark_visit_claimed(int64_t visit_id, int64_t now_ms) {
  m_session.run("UPDATE visits SET claimed_at = $2 WHERE id = $1",
                PgParams().integer(visit_id).integer(now_ms));
}

// A run's list is read and changed only while its row is held, so a second
// write of the same id waits for the first and then finds it. One statement
// (one round trip): the id is added unless the list holds it, and the list
// before comes back; nothing comes back when it held the id. The list is
// cut to the newest as with_action_id cuts it.
std::optional<std::string> PostgresTx::note_action_id(std::string_view run_id,
                                                      std::string_view action_id) {
  hold_run(run_id);
  static const std::string sql =
      "WITH before AS (SELECT action_ids FROM applied_actions WHERE run_id = $1) "
      "INSERT INTO applied_actions AS a(run_id, action_ids) VALUES($1, $2) "
      "ON CONFLICT (run_id) DO UPDATE SET action_ids = array_to_string("
      "(string_to_array(a.action_ids, ' ') || $2::text)"
      "[greatest(1, cardinality(string_to_array(a.action_ids, ' ')) + 2 - $3::bigint)::int:], ' ') "
      "WHERE NOT $2::text = ANY(string_to_array(a.action_ids, ' ')) "
      "RETURNING coalesce((SELECT action_ids FROM before), '')";
  const PgRows rows =
      m_session.run(sql, PgParams().text(run_id).text(action_id).integer(kAppliedActionIdsKept));
  if (rows.count() == 0) {
    return std::nullopt;
  }
  return rows.text(0, 0);
}

void PostgresTx::keep_applied_action_ids(std::string_view run_id, std::string_view ids) {
  hold_run(run_id);
  m_session.run(
      "INSERT INTO applied_actions(run_id, action_ids) VALUES($1, $2) "
      "ON CONFLICT (run_id) DO UPDATE SET action_ids = excluded.action_ids",
      PgParams().text(run_id).text(ids));
}

void PostgresTx::forget_applied_actions(std::string_view run_id) {
  hold_run(run_id);
  m_session.run("DELETE FROM applied_actions WHERE run_id = $1", PgParams().text(run_id));
}

std::vector<RunRow> PostgresTx::ranking(int64_t limit) {
  static const std::string sql = ranking_list_query("$1");
  return run_list(sql, PgParams().integer(limit));
}

std::vector<RunRow> PostgresTx::hall_of_fame(int64_t limit) {
  static const std::string sql = hall_of_fame_list_query("$1");
  return run_list(sql, PgParams().integer(limit));
}

std::optional<int64_t> PostgresTx::take_allowance(const Allowance& allowance,
                                                  std::string_view key) {
  return take_postgres_allowance(m_session, allowance, key, allowance_time(m_clock));
}

std::optional<int64_t> allowance_time(const AllowanceClock& clock) {
  if (!clock) {
    return std::nullopt;
  }
  return clock();
}

namespace {

// At most this often the buckets full again are dropped to make room for a
// new client, for the whole database.
constexpr int64_t kSweepWhenFullMs = 1000;

// The allowances' time in SQL, from the statement's parameter `index`: the
// time given there, else the database server's clock when the statement
// began (one value however often a statement names it).
std::string now_ms_sql(int index) {
  return "COALESCE($" + std::to_string(index) +
         "::bigint, (extract(epoch FROM statement_timestamp()) * 1000)::bigint)";
}

// Takes from the key's bucket, made when missing (allowance.h). The upsert
// locks the row, so two processes taking from one bucket at once take one
// after the other.
std::optional<int64_t> take_from_row(PgSession& session, const Allowance& allowance,
                                     std::string_view key, std::optional<int64_t> now_ms) {
  // $3 the time, $4 one refill, $5 the window.
  static const std::string now = now_ms_sql(3);
  static const std::string within_window =
      "GREATEST(LEAST(a.full_at_ms, " + now + " + $5::bigint), " + now + ") + $4::bigint";
  static const std::string take_sql =
      "INSERT INTO allowances AS a(limit_name, client_key, full_at_ms) "
      "VALUES($1, $2, " +
      now +
      " + $4::bigint) "
      "ON CONFLICT (limit_name, client_key) DO UPDATE SET full_at_ms = " +
      within_window + " WHERE " + within_window + " - " + now + " <= $5::bigint";
  // Refused: a bucket further ahead than the window is brought back to it.
  static const std::string refused_sql =
      "WITH clamped AS (UPDATE allowances SET full_at_ms = " + now +
      " + $4::bigint "
      "WHERE limit_name = $1 AND client_key = $2 AND full_at_ms > " +
      now +
      " + $4::bigint "
      "RETURNING full_at_ms) "
      "SELECT COALESCE((SELECT full_at_ms FROM clamped), (SELECT full_at_ms FROM allowances "
      "WHERE limit_name = $1 AND client_key = $2)), " +
      now;
  const int64_t refill_ms = allowance.limit.refill_ms;
  const int64_t window_ms = allowance.limit.burst * refill_ms;
  const PgRows taken = session.run(take_sql, PgParams()
                                                 .text(allowance.name)
                                                 .text(key)
                                                 .integer(now_ms)
                                                 .integer(refill_ms)
                                                 .integer(window_ms));
  if (taken.changed() > 0) {
    return std::nullopt;
  }
  const PgRows bucket = session.run(
      refused_sql, PgParams().text(allowance.name).text(key).integer(now_ms).integer(window_ms));
  const int64_t at_ms = bucket.integer(0, 1);
  const int64_t full_at_ms = bucket.integer(0, 0);
  return wait_seconds(std::max(full_at_ms, at_ms) + refill_ms - at_ms - window_ms);
}

void count_room(PgSession& session, std::string_view limit_name) {
  session.run(
      "UPDATE allowance_room SET buckets = (SELECT count(*) FROM allowances "
      "WHERE limit_name = $1 AND client_key <> $2) WHERE limit_name = $1",
      PgParams().text(limit_name).text(kSharedBucketKey));
}

// Room for one more client's bucket in the allowance. The allowance's room
// row stays locked until the transaction ends, so new clients of one
// allowance are let in one after the other.
bool claim_room(PgSession& session, const Allowance& allowance, std::optional<int64_t> now_ms) {
  // A sweep stamped ahead of the time (the clock went back) is due too.
  static const std::string sweep_due_sql =
      "UPDATE allowance_room SET swept_at_ms = " + now_ms_sql(2) +
      " WHERE limit_name = $1 AND (swept_at_ms <= " + now_ms_sql(2) +
      " - $3::bigint OR swept_at_ms > " + now_ms_sql(2) + ")";
  static const std::string sweep_sql =
      "DELETE FROM allowances WHERE limit_name = $1 AND client_key <> $2 "
      "AND full_at_ms <= " +
      now_ms_sql(3);
  auto claim = [&] {
    return session
               .run(
                   "INSERT INTO allowance_room AS r(limit_name, buckets, swept_at_ms) "
                   "VALUES($1, 1, 0) ON CONFLICT (limit_name) DO UPDATE "
                   "SET buckets = r.buckets + 1 WHERE r.buckets < $2::bigint",
                   PgParams().text(allowance.name).integer(*allowance.max_buckets))
               .changed() > 0;
  };
  if (claim()) {
    return true;
  }
  const bool sweep_due =
      session
          .run(sweep_due_sql,
               PgParams().text(allowance.name).integer(now_ms).integer(kSweepWhenFullMs))
          .changed() > 0;
  if (!sweep_due) {
    return false;
  }
  session.run(sweep_sql, PgParams().text(allowance.name).text(kSharedBucketKey).integer(now_ms));
  count_room(session, allowance.name);
  return claim();
}

// An allowance by address: the client's own bucket when it has one, else
// one made when there is room, else the bucket shared by the clients
// without room.
std::optional<int64_t> take_bounded(PgSession& session, const Allowance& allowance,
                                    std::string_view key, std::optional<int64_t> now_ms) {
  static const std::string bucket_sql = "SELECT full_at_ms, " + now_ms_sql(3) +
                                        " FROM allowances WHERE limit_name = $1 AND "
                                        "client_key = $2 FOR UPDATE";
  const PgRows bucket =
      session.run(bucket_sql, PgParams().text(allowance.name).text(key).integer(now_ms));
  if (bucket.count() == 0) {
    const bool room = claim_room(session, allowance, now_ms);
    return take_from_row(session, allowance, room ? key : kSharedBucketKey, now_ms);
  }
  const int64_t before_ms = bucket.integer(0, 0);
  int64_t full_at_ms = before_ms;
  auto wait_s = take_from_bucket(full_at_ms, allowance.limit, bucket.integer(0, 1));
  if (full_at_ms != before_ms) {
    session.run(
        "UPDATE allowances SET full_at_ms = $3::bigint WHERE limit_name = $1 AND client_key = $2",
        PgParams().text(allowance.name).text(key).integer(full_at_ms));
  }
  return wait_s;
}

}  // namespace

std::optional<int64_t> take_postgres_allowance(PgSession& session, const Allowance& allowance,
                                               std::string_view key,
                                               std::optional<int64_t> now_ms) {
  if (allowance.max_buckets) {
    return take_bounded(session, allowance, key, now_ms);
  }
  return take_from_row(session, allowance, key, now_ms);
}

void drop_full_postgres_allowances(PgSession& session, std::optional<int64_t> now_ms) {
  static const std::string drop_sql = "DELETE FROM allowances WHERE full_at_ms < " + now_ms_sql(1);
  session.run(drop_sql, PgParams().integer(now_ms));
}

void count_postgres_allowance_rooms(PgSession& session) {
  session.run(
      "UPDATE allowance_room r SET buckets = (SELECT count(*) FROM allowances a "
      "WHERE a.limit_name = r.limit_name AND a.client_key <> $1)",
      PgParams().text(kSharedBucketKey));
}

}  // namespace vesk::game
