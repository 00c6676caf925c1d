// The game server's operations: one free function per route, each taking
// the shared GameContext and the request and answering an ApiReply.
//
//   ApiReply reply = heartbeat(game, request);
//
// Thread rules: any worker thread; every change runs in one store
// transaction, the limits lock themselves.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "api_reply.h"
#include "api_request.h"
#include "game_store.h"
#include "request_body.h"
#include "request_limits.h"
#include "time_text.h"

namespace vesk::game {

struct GameSettings {
  std::filesystem::path releases_dir;  // empty: no releases
  int64_t hatch_seconds = 180;
  std::vector<std::string> trusted_proxies;  // peers whose X-Forwarded-For counts
};

struct GameContext {
  GameStore& store;
  GameSettings settings;
  RequestLimits limits{};
  std::function<int64_t()> now_ms = system_now_ms;
};

// 429 with the seconds until the limit allows the next request.
ApiReply too_many_requests(int64_t retry_after_seconds);

// Takes one request of the key from the allowance before any transaction:
// the 429 past it, a 500 when the store failed, nullopt to go on.
std::optional<ApiReply> over_allowance(GameContext& game, const ApiRequest& request,
                                       const Allowance& allowance, const std::string& key);

// A request let in: its body, or the reply that turns it away.
struct Admitted {
  std::optional<BodyJson> body;
  ApiReply refusal;
};

// The start of a request that counts by the client's address and sends a
// body: one request taken from the address's allowance (429 past it, 500
// when the store failed), then the body read (400 when it is no JSON object).
Admitted admit_by_address(GameContext& game, const ApiRequest& request, const Allowance& allowance);

// A mailbox holds at most this many items; every path that adds mail checks it.
inline constexpr int64_t kMaxMailboxItems = 200;

// Runs one store transaction whose body sets `reply`; a store failure gives
// 500 and one line with its cause on standard error.
ApiReply in_read(GameContext& game, const ApiRequest& request,
                 const std::function<void(StoreTx&, ApiReply&)>& body);
ApiReply in_write(GameContext& game, const ApiRequest& request,
                  const std::function<void(StoreTx&, ApiReply&)>& body);

// The same for routes that need a caller: the body runs with the caller's
// run, found by the bearer token inside the transaction; without one the
// reply is the refusal (401 without or with an unknown token, 410 for an
// ended run). The run's timers are brought within reach at `now_ms`, the
// time the body works with (by default the time of the call), and a moment
// that moved is stored before the body runs: a read that finds one runs as
// a write.
using CallerBody = std::function<void(StoreTx&, RunRow& caller, ApiReply&)>;
ApiReply as_caller_read(GameContext& game, const ApiRequest& request, const CallerBody& body);
ApiReply as_caller_write(GameContext& game, const ApiRequest& request, const CallerBody& body);
ApiReply as_caller_read(GameContext& game, const ApiRequest& request, int64_t now_ms,
                        const CallerBody& body);
ApiReply as_caller_write(GameContext& game, const ApiRequest& request, int64_t now_ms,
                         const CallerBody& body);

// A fresh public or friend code not used by any run.
std::string unused_code(StoreTx& tx, std::string_view prefix);

// Runs (run_operations.cpp).
ApiReply create_run(GameContext& game, const ApiRequest& request);
ApiReply get_me(GameContext& game, const ApiRequest& request);
ApiReply update_pet_name(GameContext& game, const ApiRequest& request);
ApiReply update_items(GameContext& game, const ApiRequest& request);
ApiReply heartbeat(GameContext& game, const ApiRequest& request);
ApiReply action(GameContext& game, const ApiRequest& request);
ApiReply recover(GameContext& game, const ApiRequest& request);
ApiReply kill_run(GameContext& game, const ApiRequest& request);

// Privacy and codes (privacy_operations.cpp).
ApiReply update_privacy(GameContext& game, const ApiRequest& request);
ApiReply rotate_code(GameContext& game, const ApiRequest& request);

// Mailbox (mailbox_operations.cpp).
ApiReply send_mailbox(GameContext& game, const ApiRequest& request);
ApiReply get_mailbox(GameContext& game, const ApiRequest& request);
ApiReply collect_mailbox(GameContext& game, const ApiRequest& request);

// Friends (friend_operations.cpp).
ApiReply connect_friend(GameContext& game, const ApiRequest& request);
ApiReply remove_friend(GameContext& game, const ApiRequest& request);
ApiReply get_friend_snapshots(GameContext& game, const ApiRequest& request);

// Visits between friends (visit_operations.cpp).
ApiReply send_friend_visit(GameContext& game, const ApiRequest& request);
ApiReply claim_incoming_visit(GameContext& game, const ApiRequest& request);

// Public reads (public_operations.cpp).
ApiReply visit_pub(GameContext& game, const ApiRequest& request);
ApiReply get_visit_texts(GameContext& game, const ApiRequest& request);
ApiReply get_ranking(GameContext& game, const ApiRequest& request);
ApiReply get_hall_of_fame(GameContext& game, const ApiRequest& request);
ApiReply check_update(GameContext& game, const ApiRequest& request);

}  // namespace vesk::game
