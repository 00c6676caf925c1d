// Privacy settings and the rotation of the public and friend codes.
#include "error_texts.h"
#include "operations.h"

namespace vesk::game {

namespace {

bool is_one_of(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* option : allowed) {
    if (value == option) {
      return true;
    }
  }
  return false;
}

}  // namespace

ApiReply update_privacy(GameContext& game, const ApiRequest& request) {
  auto body = parse_body_object(request.body, EmptyBody::Refused);
  if (!body) {
    return error_reply(400, body.error());
  }
  std::optional<std::string> visibility;
  std::optional<std::string> mailbox_mode;
  std::optional<int64_t> max_guests;
  if (body->contains("ranking_visibility")) {
    const auto& value = (*body)["ranking_visibility"];
    if (!value.is_string() || !is_one_of(value.get<std::string>(), {"public", "anon", "hidden"})) {
      return error_reply(400, kBadPrivacy);
    }
    visibility = value.get<std::string>();
  }
  if (body->contains("mailbox_mode")) {
    const auto& value = (*body)["mailbox_mode"];
    if (!value.is_string() ||
        !is_one_of(value.get<std::string>(), {"all", "likes_only", "paused"})) {
      return error_reply(400, kBadPrivacy);
    }
    mailbox_mode = value.get<std::string>();
  }
  if (body->contains("max_guests")) {
    const auto& value = (*body)["max_guests"];
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 5) {
      return error_reply(400, kBadPrivacy);
    }
    max_guests = value.get<int64_t>();
  }
  return as_caller_write(game, request, [&](StoreTx& tx, RunRow& run, ApiReply& reply) {
    const RunRow before = run;
    run.ranking_visibility = visibility.value_or(run.ranking_visibility);
    run.mailbox_mode = mailbox_mode.value_or(run.mailbox_mode);
    run.max_guests = max_guests.value_or(run.max_guests);
    tx.update_run(before, run);
    reply = ok_reply({{"ranking_visibility", run.ranking_visibility},
                      {"mailbox_mode", run.mailbox_mode},
                      {"max_guests", run.max_guests}});
  });
}

ApiReply rotate_code(GameContext& game, const ApiRequest& request) {
  auto body = parse_body_object(request.body, EmptyBody::Refused);
  if (!body) {
    return error_reply(400, body.error());
  }
  const auto target = body->value("target", nlohmann::json());
  if (!target.is_string() || (target != "pub" && target != "friend")) {
    return error_reply(400, kBadCodeTarget);
  }
  const bool public_code = target == "pub";
  return as_caller_write(game, request, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    std::string code = unused_code(tx, public_code ? "PUB" : "FRD");
    const RunRow before = caller;
    (public_code ? caller.pub_code : caller.friend_code) = code;
    tx.update_run(before, caller);
    reply = ok_reply({{"new_code", code}});
  });
}

}  // namespace vesk::game
