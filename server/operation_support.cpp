// Helpers shared by the operations: the caller's run, transactions, codes.
#include "error_texts.h"
#include "operations.h"
#include "run_timers.h"
#include "secrets.h"
#include "server_log.h"

namespace vesk::game {

namespace {

// The caller's run, or the refusal.
struct Caller {
  std::optional<RunRow> run;
  ApiReply refusal;
};

Caller find_caller(StoreTx& tx, const ApiRequest& request) {
  if (request.bearer_token.empty()) {
    return {std::nullopt, error_reply(401, kMissingToken)};
  }
  const std::string hash = hash_secret(request.bearer_token);
  auto run = tx.run_by_token_hash(hash);
  if (!run || !secrets_equal(run->token_hash, hash)) {
    return {std::nullopt, error_reply(401, kInvalidToken)};
  }
  if (run->status == kStatusKilled) {
    return {std::nullopt, error_reply(410, kRunEnded)};
  }
  return {std::move(run), {}};
}

// One line on standard error, and the reply for the client: 503 when the
// database was out of reach or its time ran out before the database could
// serve it (the same request may succeed later: nothing was changed), else
// 500. A database that answered is not called unreachable: the request was
// refused for the load it met, as one the server has no memory for.
ApiReply store_failed(const ApiRequest& request, const std::string& cause) {
  // Paths hold codes and ids at most; tokens and bodies stay out.
  std::string path;
  for (const auto& segment : request.path) {
    path += "/" + segment;
  }
  log_failure(request.method + " " + path + ": " + cause);
  if (is_unreachable_error(cause)) {
    return error_reply(503, kDatabaseUnreachable);
  }
  if (is_busy_error(cause)) {
    return error_reply(503, kServerBusy);
  }
  return error_reply(500, kInternalError);
}

ApiReply in_transaction(GameContext& game, const ApiRequest& request,
                        const std::function<void(StoreTx&, ApiReply&)>& body, bool writing) {
  ApiReply reply;
  auto step = [&](StoreTx& tx) {
    reply = ApiReply{};  // a repeated transaction starts afresh
    body(tx, reply);
  };
  auto done = writing ? game.store.write(step) : game.store.read(step);
  if (!done) {
    return store_failed(request, done.error());
  }
  return reply;
}

}  // namespace

ApiReply in_read(GameContext& game, const ApiRequest& request,
                 const std::function<void(StoreTx&, ApiReply&)>& body) {
  return in_transaction(game, request, body, false);
}

ApiReply in_write(GameContext& game, const ApiRequest& request,
                  const std::function<void(StoreTx&, ApiReply&)>& body) {
  return in_transaction(game, request, body, true);
}

namespace {

enum class Access { Read = 1, Write };

// The body with the caller's run, its timers within reach at `now_ms`. In a
// write a moment that moved is stored first; in a read it sets
// `timers_to_store` instead of running the body.
std::function<void(StoreTx&, ApiReply&)> with_caller(GameContext& game, const ApiRequest& request,
                                                     int64_t now_ms, Access access,
                                                     const CallerBody& body,
                                                     bool& timers_to_store) {
  return [&game, &request, now_ms, access, &body, &timers_to_store](StoreTx& tx, ApiReply& reply) {
    timers_to_store = false;
    auto caller = find_caller(tx, request);
    if (!caller.run) {
      reply = caller.refusal;
      return;
    }
    const RunRow stored = *caller.run;
    const auto lengths =
        run_timer_lengths(stored, game.settings.hatch_seconds, now_ms,
                          [&tx, &stored] { return tx.friend_count(stored.run_id); });
    if (bring_timers_within_reach(*caller.run, lengths, now_ms)) {
      if (access == Access::Read) {
        timers_to_store = true;
        return;
      }
      tx.update_run(stored, *caller.run);
    }
    body(tx, *caller.run, reply);
  };
}

}  // namespace

ApiReply as_caller_read(GameContext& game, const ApiRequest& request, int64_t now_ms,
                        const CallerBody& body) {
  bool timers_to_store = false;
  ApiReply reply = in_read(game, request,
                           with_caller(game, request, now_ms, Access::Read, body, timers_to_store));
  if (timers_to_store) {
    return as_caller_write(game, request, now_ms, body);
  }
  return reply;
}

ApiReply as_caller_write(GameContext& game, const ApiRequest& request, int64_t now_ms,
                         const CallerBody& body) {
  bool timers_to_store = false;
  return in_write(game, request,
                  with_caller(game, request, now_ms, Access::Write, body, timers_to_store));
}

ApiReply as_caller_read(GameContext& game, const ApiRequest& request, const CallerBody& body) {
  return as_caller_read(game, request, game.now_ms(), body);
}

ApiReply as_caller_write(GameContext& game, const ApiRequest& request, const CallerBody& body) {
  return as_caller_write(game, request, game.now_ms(), body);
}

ApiReply too_many_requests(int64_t retry_after_seconds) {
  return error_reply(429, kTooManyRequests, {{"retry_after_seconds", retry_after_seconds}});
}

std::optional<ApiReply> over_allowance(GameContext& game, const ApiRequest& request,
                                       const Allowance& allowance, const std::string& key) {
  auto wait_s = game.store.take_allowance(allowance, key);
  if (!wait_s) {
    return store_failed(request, wait_s.error());
  }
  if (*wait_s) {
    return too_many_requests(**wait_s);
  }
  return std::nullopt;
}

Admitted admit_by_address(GameContext& game, const ApiRequest& request,
                          const Allowance& allowance) {
  if (auto refusal = over_allowance(game, request, allowance, request.client_address)) {
    return {std::nullopt, std::move(*refusal)};
  }
  auto body = parse_body_object(request.body, EmptyBody::Refused);
  if (!body) {
    return {std::nullopt, error_reply(400, body.error())};
  }
  return {std::move(*body), {}};
}

std::string unused_code(StoreTx& tx, std::string_view prefix) {
  // 32^8 codes; a clash is rare, several in a row mean a broken generator.
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::string code = make_code(prefix);
    if (!tx.code_in_use(code)) {
      return code;
    }
  }
  throw StoreFailure{"no unused code found"};
}

}  // namespace vesk::game
