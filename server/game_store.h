// GameStore: where the game server keeps runs, mailboxes, friendships,
// queued visits and the clients' allowances. An operation runs its whole
// read-modify-write inside one transaction. Two backends implement it:
// SqliteStore (one file, one process) and PostgresStore (one database,
// any number of server processes).
//
//   ApiReply reply;
//   auto done = store.write([&](StoreTx& tx) { ... tx.update_run(before, run); ... });
//   if (!done) return error_reply(500, kInternalError);  // 503 when unreachable or busy
//
// Writes of other threads and processes: what a write body read of a run it
// found by token, secret or code, and a count of a run's mail or friends,
// stays true until the body's changes are committed (SqliteStore runs writes
// one at a time; PostgresStore holds those rows with locks). A run found by
// id is only read.
//
// Thread rules: GameStore is shared by all worker threads. read() hands its
// StoreTx to the body on the calling thread. A write() body may run on the
// thread of another writer while the caller waits (several writes may share
// one commit), and may run more than once: a store undoes and repeats a
// transaction that lost a conflict with another one, so a body changes
// nothing but the store and what it hands back. Writes are committed
// durably before write() returns. A body that throws undoes its own changes
// only. Out of memory (std::bad_alloc, or the database's own lack of it)
// the transaction is undone and std::bad_alloc thrown on to the caller, as
// for any request that finds no memory; every other failure comes back as
// the error, one that begins with kStoreUnreachable when the database was
// out of reach, with kStoreBusy when it answered but the request's time ran
// out first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allowance.h"
#include "lib/base/result.h"
#include "run_record.h"

namespace vesk::game {

struct MailItem {
  int64_t id = 0;  // assigned by the store; stable
  std::string run_id;
  std::string kind;
  std::string sender_label;
  std::string payload;
  int64_t xp_boost = 0;
  int64_t likes = 0;
  int64_t subs = 0;
  int64_t created_at_ms = 0;
};

struct VisitRow {
  int64_t id = 0;
  std::string host_id;
  std::string guest_id;
  int64_t duration_seconds = 0;
  std::string message;
  int64_t likes = 0;
  int64_t subs = 0;
  int64_t created_at_ms = 0;
  int64_t claimed_at_ms = 0;  // 0: still waiting
};

// How many ids of applied actions are kept per run, whatever their age:
// far more than the pages queue (25 actions, kept until sent).
inline constexpr int64_t kAppliedActionIdsKept = 100;

// Raised by a StoreTx when the backend fails; write()/read() turn it into an error.
struct StoreFailure {
  std::string text;
};

// How a store's error begins when its database could not be reached or did
// not answer in time: the request may succeed later, unchanged.
inline constexpr std::string_view kStoreUnreachable = "Datenbank nicht erreichbar";

inline std::string unreachable_error(std::string_view cause) {
  return std::string(kStoreUnreachable) + ": " + std::string(cause);
}

inline bool is_unreachable_error(std::string_view error) {
  return error.starts_with(kStoreUnreachable);
}

// How a store's error begins when the database answered but the request's
// time ran out first: a row it needs was held by another transaction, a
// statement ran long, or every connection was in use. Nothing was changed;
// the request may succeed later, unchanged.
inline constexpr std::string_view kStoreBusy = "Datenbank ausgelastet";

inline std::string busy_error(std::string_view cause) {
  return std::string(kStoreBusy) + ": " + std::string(cause);
}

inline bool is_busy_error(std::string_view error) {
  return error.starts_with(kStoreBusy);
}

class StoreTx {
 public:
  virtual ~StoreTx() = default;

  virtual std::optional<RunRow> run_by_token_hash(std::string_view hash) = 0;
  virtual std::optional<RunRow> run_by_recovery_hash(std::string_view hash) = 0;
  virtual std::optional<RunRow> run_by_id(std::string_view run_id) = 0;
  virtual std::optional<RunRow> run_by_pub_code(std::string_view code) = 0;
  virtual std::optional<RunRow> run_by_friend_code(std::string_view code) = 0;
  virtual bool code_in_use(std::string_view code) = 0;
  virtual void insert_run(const RunRow& run) = 0;
  // Writes the columns in which `after` differs from `before` (same run_id).
  virtual void update_run(const RunRow& before, const RunRow& after) = 0;

  virtual std::vector<MailItem> mailbox(std::string_view run_id) = 0;
  virtual int64_t mailbox_size(std::string_view run_id) = 0;
  virtual int64_t add_mail(const MailItem& item) = 0;  // returns the new id
  virtual void clear_mailbox(std::string_view run_id) = 0;

  // Friendships are symmetric; adding an existing one changes nothing.
  virtual void add_friendship(std::string_view a, std::string_view b) = 0;
  virtual bool remove_friendship(std::string_view a, std::string_view b) = 0;
  virtual bool are_friends(std::string_view a, std::string_view b) = 0;
  virtual std::vector<RunRow> friends_of(std::string_view run_id) = 0;  // live runs only
  virtual int64_t friend_count(std::string_view run_id) = 0;            // live runs only
  // Drops every friendship of the run, on both sides (its run ended).
  virtual void remove_friendships(std::string_view run_id) = 0;

  virtual void queue_visit(const VisitRow& visit) = 0;
  virtual std::optional<VisitRow> oldest_waiting_visit(std::string_view host_id) = 0;
  virtual void mark_visit_claimed(int64_t visit_id, int64_t now_ms) = 0;

  // The ids of the newest actions applied to a run, so that one sent again
  // is applied once (applied_action_ids.h). Noting an id adds it as the
  // newest of the run's list, unless the list holds it already: the list
  // as it was before ("" for none), or nothing when it held the id (that
  // action was applied). An action refused after all puts its list back
  // with keep_applied_action_ids. Forgetting is for a run that ended. In a
  // write, a run's list changes only while its row is held (it was found
  // by token), so two writes of one id cannot both find it new.
  virtual std::optional<std::string> note_action_id(std::string_view run_id,
                                                    std::string_view action_id) = 0;
  virtual void keep_applied_action_ids(std::string_view run_id, std::string_view ids) = 0;
  virtual void forget_applied_actions(std::string_view run_id) = 0;

  virtual std::vector<RunRow> ranking(int64_t limit) = 0;       // live, not hidden, by xp
  virtual std::vector<RunRow> hall_of_fame(int64_t limit) = 0;  // killed, by xp

  // Takes one request from the key's bucket of the allowance, at the time
  // of the store's allowance clock: nullopt when allowed, else the whole
  // seconds until the next one is. In a write, as part of the transaction.
  virtual std::optional<int64_t> take_allowance(const Allowance& allowance,
                                                std::string_view key) = 0;
};

class GameStore {
 public:
  virtual ~GameStore() = default;
  virtual Result<void> read(const std::function<void(StoreTx&)>& body) = 0;
  virtual Result<void> write(const std::function<void(StoreTx&)>& body) = 0;
  // StoreTx::take_allowance on its own, for a limit checked before any
  // transaction (by address): the error when the store failed.
  virtual Result<std::optional<int64_t>> take_allowance(const Allowance& allowance,
                                                        std::string_view key) = 0;
};

}  // namespace vesk::game
