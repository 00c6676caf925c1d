// Friends: connecting by friend code (both sides), removing, snapshots.
#include "error_texts.h"
#include "operations.h"

namespace vesk::game {

ApiReply connect_friend(GameContext& game, const ApiRequest& request) {
  auto body = parse_body_object(request.body, EmptyBody::Refused);
  if (!body) {
    return error_reply(400, body.error());
  }
  const auto value = body->value("friend_code", nlohmann::json());
  if (!value.is_string()) {
    return error_reply(400, kBadFriendCode);
  }
  const std::string code = upper_ascii(trim_blanks(value.get<std::string>()));
  if (code.rfind("FRD-", 0) != 0 || code.size() > 32) {
    return error_reply(400, kBadFriendCode);
  }
  if (auto refusal = over_allowance(game, request, game.limits.friend_connect_by_address,
                                    request.client_address)) {
    return *refusal;
  }
  return as_caller_write(game, request, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    if (auto wait_s = tx.take_allowance(game.limits.friend_connect, caller.run_id)) {
      reply = too_many_requests(*wait_s);
      return;
    }
    auto friend_run = tx.run_by_friend_code(code);
    if (!friend_run || friend_run->status == kStatusKilled) {
      reply = error_reply(404, kFriendCodeNotFound);
      return;
    }
    if (friend_run->run_id == caller.run_id) {
      reply = error_reply(400, kOwnFriendCode);
      return;
    }
    // Ended runs hold no slot: friend_count counts live runs.
    if (!tx.are_friends(caller.run_id, friend_run->run_id) &&
        (tx.friend_count(caller.run_id) >= kMaxFriends ||
         tx.friend_count(friend_run->run_id) >= kMaxFriends)) {
      reply = error_reply(409, kTooManyFriends);
      return;
    }
    tx.add_friendship(caller.run_id, friend_run->run_id);
    reply = ok_reply({{"ok", true}});
  });
}

ApiReply remove_friend(GameContext& game, const ApiRequest& request) {
  const std::string friend_id = request.segment(2);
  return as_caller_write(game, request, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    if (!tx.remove_friendship(caller.run_id, friend_id)) {
      reply = error_reply(404, kFriendNotFound);
      return;
    }
    reply = ok_reply({{"ok", true}});
  });
}

ApiReply get_friend_snapshots(GameContext& game, const ApiRequest& request) {
  return as_caller_read(game, request, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    auto guests = nlohmann::ordered_json::array();
    for (const auto& friend_run : tx.friends_of(caller.run_id)) {
      guests.push_back(friend_snapshot_json(friend_run));
    }
    reply = ok_reply({{"guests", std::move(guests)}});
  });
}

}  // namespace vesk::game
