// The mailbox: others leave likes and greetings by public code; the owner
// lists and collects them.
#include "error_texts.h"
#include "hidden_characters.h"
#include "level_curve.h"
#include "milestones.h"
#include "operations.h"

namespace vesk::game {

namespace {

constexpr size_t kMaxPayloadChars = 280;
constexpr size_t kMaxSenderChars = 40;
constexpr const char* kAnonymousSender = "Anonym";

std::optional<std::string> optional_text(const nlohmann::json& body, const char* key) {
  if (!body.contains(key) || body[key].is_null()) {
    return std::string();
  }
  if (!body[key].is_string()) {
    return std::nullopt;
  }
  return trim_blanks(body[key].get<std::string>());
}

}  // namespace

ApiReply send_mailbox(GameContext& game, const ApiRequest& request) {
  const int64_t now_ms = game.now_ms();
  auto admitted = admit_by_address(game, request, game.limits.mailbox_send);
  if (!admitted.body) {
    return admitted.refusal;
  }
  const BodyJson& body = *admitted.body;
  const auto kind = body.value("kind", nlohmann::json());
  if (!kind.is_string() || (kind != "like" && kind != "greeting")) {
    return error_reply(400, kBadMailboxKind);
  }
  auto payload = optional_text(body, "payload");
  auto sender = optional_text(body, "sender_label");
  if (!payload || !sender) {
    return error_reply(400, kBadRequest);
  }
  if (utf8_length(*payload) > kMaxPayloadChars || utf8_length(*sender) > kMaxSenderChars) {
    return error_reply(400, kBadMailboxText);
  }
  // Both end up in the owner's speech bubbles, on stream.
  if (holds_hidden_characters(*payload) || holds_hidden_characters(*sender)) {
    return error_reply(400, kMailboxTextHidden);
  }
  // What shows nothing is none: a greeting without words, a mail from "Anonym".
  *payload = visible_or_empty(*payload);
  *sender = visible_or_empty(*sender);
  const bool is_like = kind == "like";
  const std::string code = upper_ascii(trim_blanks(request.segment(2)));
  return in_write(game, request, [&](StoreTx& tx, ApiReply& reply) {
    auto target = tx.run_by_pub_code(code);
    if (!target || target->status == kStatusKilled) {
      reply = error_reply(404, kPubCodeNotFound);
      return;
    }
    if (target->mailbox_mode == "paused") {
      reply = error_reply(403, kMailboxPaused);
      return;
    }
    if (target->mailbox_mode == "likes_only" && !is_like) {
      reply = error_reply(403, kMailboxLikesOnly);
      return;
    }
    if (tx.mailbox_size(target->run_id) >= kMaxMailboxItems) {
      reply = error_reply(409, kMailboxFull);
      return;
    }
    // However many addresses send, one mailbox fills only so fast.
    if (auto wait_s = tx.take_allowance(game.limits.mailbox_receive, target->run_id)) {
      reply = too_many_requests(*wait_s);
      return;
    }
    MailItem item;
    item.run_id = target->run_id;
    item.kind = is_like ? "like" : "greeting";
    item.sender_label = sender->empty() ? kAnonymousSender : *sender;
    // "likes_only" takes no texts: a like's words are dropped there.
    item.payload = target->mailbox_mode == "likes_only" ? std::string() : *payload;
    item.xp_boost = is_like ? kLikeXp : 0;
    item.likes = is_like ? 1 : 0;
    item.created_at_ms = now_ms;
    const int64_t id = tx.add_mail(item);
    reply = ok_reply({{"ok", true}, {"id", id}});
  });
}

ApiReply get_mailbox(GameContext& game, const ApiRequest& request) {
  return as_caller_read(game, request, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    auto items = nlohmann::ordered_json::array();
    for (const auto& item : tx.mailbox(caller.run_id)) {
      items.push_back({{"id", item.id},
                       {"kind", item.kind},
                       {"sender_label", item.sender_label},
                       {"payload", item.payload},
                       {"xp_boost", item.xp_boost}});
    }
    reply = ok_reply({{"items", std::move(items)}});
  });
}

ApiReply collect_mailbox(GameContext& game, const ApiRequest& request) {
  return as_caller_write(game, request, [&](StoreTx& tx, RunRow& run, ApiReply& reply) {
    const RunRow before = run;
    const auto items = tx.mailbox(run.run_id);
    int64_t xp_gained = 0;
    int64_t likes_gained = 0;
    for (const auto& item : items) {
      xp_gained += item.xp_boost;
      likes_gained += item.likes;
      run.subs_given += item.subs;
    }
    run.xp += xp_gained;
    run.likes_given += likes_gained;
    tx.clear_mailbox(run.run_id);
    const auto fresh = take_new_milestones(run);
    tx.update_run(before, run);
    nlohmann::ordered_json body = {{"collected", static_cast<int64_t>(items.size())},
                                   {"xp_gained", xp_gained},
                                   {"likes_gained", likes_gained}};
    put_level_progress(body, run.xp);
    body["new_milestones"] = fresh;
    reply = ok_reply(std::move(body));
  });
}

}  // namespace vesk::game
