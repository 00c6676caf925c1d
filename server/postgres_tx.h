// PostgresTx: the StoreTx of one PostgreSQL transaction on a PgSession.
//
//   session.begin("BEGIN");
//   PostgresTx tx(session, TxMode::Write);
//   body(tx);
//   session.exec("COMMIT");
//
// Several server processes write at once, so a write holds what it relies
// on with row locks (FOR UPDATE) until its commit: every run it finds by
// token, secret or code, and the owner of every mailbox or friend list it
// counts or changes. Whatever a body checked (a hatch not yet done, room in
// a mailbox, a free friend slot, a visit not yet handed out) stays true
// until its own changes are in; a second writer waits for the first and
// then reads what it wrote. A run found by id is only read (a visit's guest).
// Locks are taken one at a time in the order a body asks, so two writes can
// wait for each other: PostgreSQL then ends one with a deadlock error and
// PostgresStore runs it again.
// Reads run in a read-only snapshot and lock nothing.
//
// Thread rules: one thread, for the one transaction.
#pragma once

#include <string>
#include <unordered_set>

#include "game_store.h"
#include "postgres_session.h"

namespace vesk::game {

enum class TxMode { Read = 1, Write };

class PostgresTx final : public StoreTx {
 public:
  // clock: the allowances'; empty: the database server's.
  PostgresTx(PgSession& session, TxMode mode, const AllowanceClock& clock)
      : m_session(session), m_mode(mode), m_clock(clock) {}

  std::optional<RunRow> run_by_token_hash(std::string_view hash) override;
  std::optional<RunRow> run_by_recovery_hash(std::string_view hash) override;
  std::optional<RunRow> run_by_id(std::string_view run_id) override;
  std::optional<RunRow> run_by_pub_code(std::string_view code) override;
  std::optional<RunRow> run_by_friend_code(std::string_view code) override;
  bool code_in_use(std::string_view code) override;
  void insert_run(const RunRow& run) override;
  void update_run(const RunRow& before, const RunRow& after) override;

  std::vector<MailItem> mailbox(std::string_view run_id) override;
  int64_t mailbox_size(std::string_view run_id) override;
  int64_t add_mail(const MailItem& item) override;
  void clear_mailbox(std::string_view run_id) override;

  void add_friendship(std::string_view a, std::string_view b) override;
  bool remove_friendship(std::string_view a, std::string_view b) override;
  bool are_friends(std::string_view a, std::string_view b) override;
  std::vector<RunRow> friends_of(std::string_view run_id) override;
  int64_t friend_count(std::string_view run_id) override;
  void remove_friendships(std::string_view run_id) override;

  void queue_visit(const VisitRow& visit) override;
  std::optional<VisitRow> oldest_waiting_visit(std::string_view host_id) override;
  void mark_visit_claimed(int64_t visit_id, int64_t now_ms) override;

  std::optional<std::string> note_action_id(std::string_view run_id,
                                            std::string_view action_id) override;
  void keep_applied_action_ids(std::string_view run_id, std::string_view ids) override;
  void forget_applied_actions(std::string_view run_id) override;

  std::vector<RunRow> ranking(int64_t limit) override;
  std::vector<RunRow> hall_of_fame(int64_t limit) override;

  std::optional<int64_t> take_allowance(const Allowance& allowance, std::string_view key) override;

 private:
  enum class Lookup { Held = 1, Read };

  // In a write: holds the run's row until commit (once per transaction).
  void hold_run(std::string_view run_id);
  std::optional<RunRow> run_where(const char* column, std::string_view value, Lookup lookup);
  std::vector<RunRow> run_list(const std::string& sql, const PgParams& params);

  PgSession& m_session;
  TxMode m_mode;
  const AllowanceClock& m_clock;
  std::unordered_set<std::string> m_held;  // run ids locked in this transaction
};

// The time the allowances count by: the clock's when one is given; none
// stands for the database server's clock, read inside each statement.
std::optional<int64_t> allowance_time(const AllowanceClock& clock);

// Takes one request from the key's bucket in the `allowances` table, in the
// session's transaction, at `now_ms` (allowance_time). An allowance by
// address counts its clients in `allowance_room` and keeps to its bound
// (allowance.h).
std::optional<int64_t> take_postgres_allowance(PgSession& session, const Allowance& allowance,
                                               std::string_view key, std::optional<int64_t> now_ms);

// Drops the buckets full again at `now_ms` (allowance_time).
void drop_full_postgres_allowances(PgSession& session, std::optional<int64_t> now_ms);

// Counts anew the clients with a bucket of their own in every allowance by
// address.
void count_postgres_allowance_rooms(PgSession& session);

}  // namespace vesk::game
