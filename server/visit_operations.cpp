// Visits between friends: sending the own pet to one friend or to all, and
// the host handing out one waiting visit per claim.
#include <algorithm>

#include "error_texts.h"
#include "hidden_characters.h"
#include "level_curve.h"
#include "milestones.h"
#include "operations.h"
#include "run_timers.h"
#include "visit_presets.h"

namespace vesk::game {

namespace {

constexpr size_t kMaxVisitMessageChars = 120;
constexpr const char* kNamelessPet = "Namenloses Pet";

std::string shown_name(const RunRow& run) {
  return run.pet_name.empty() ? kNamelessPet : run.pet_name;
}

struct VisitWish {
  std::string target;  // a friend's run id or "all"
  std::string message;
  const VisitPreset* preset = nullptr;
};

// The request body, each member optional; an error text when a member is wrong.
Result<VisitWish> read_visit_wish(const std::string& text) {
  auto body = parse_body_object(text, EmptyBody::Allowed);
  if (!body) {
    return make_error(body.error());
  }
  VisitWish wish{"all", "", find_visit_preset(kDefaultVisitPreset)};
  if (body->contains("friend_run_id") && !(*body)["friend_run_id"].is_null()) {
    if (!(*body)["friend_run_id"].is_string()) {
      return make_error(kBadVisit);
    }
    wish.target = (*body)["friend_run_id"].get<std::string>();
    if (wish.target.empty()) {
      wish.target = "all";
    }
  }
  if (body->contains("message") && !(*body)["message"].is_null()) {
    if (!(*body)["message"].is_string()) {
      return make_error(kBadVisit);
    }
    wish.message = trim_blanks((*body)["message"].get<std::string>());
    if (utf8_length(wish.message) > kMaxVisitMessageChars) {
      return make_error(kBadVisitMessage);
    }
    // The host's pet says it, on stream.
    if (holds_hidden_characters(wish.message)) {
      return make_error(kVisitMessageHidden);
    }
    // A message that shows nothing is none: the host's pet makes small talk.
    wish.message = visible_or_empty(wish.message);
  }
  if (body->contains("duration_preset") && !(*body)["duration_preset"].is_null()) {
    const auto& value = (*body)["duration_preset"];
    wish.preset = value.is_string() ? find_visit_preset(value.get<std::string>()) : nullptr;
    if (!wish.preset) {
      return make_error(kBadDurationPreset);
    }
  }
  return wish;
}

// Why the sender's pet cannot set off now, or nothing.
std::optional<ApiReply> kept_at_home(const RunRow& sender, int64_t now_ms) {
  if (sender.visit_cooldown_until_ms > now_ms) {
    return error_reply(
        429, kVisitCooldown,
        {{"retry_after_seconds", seconds_until(sender.visit_cooldown_until_ms, now_ms)}});
  }
  if (sender.away_until_ms > now_ms) {
    return error_reply(409, kPetAway,
                       {{"away_seconds_left", seconds_until(sender.away_until_ms, now_ms)}});
  }
  if (sender.status == kStatusEgg) {
    return error_reply(409, kEggCannotTravel);
  }
  return std::nullopt;
}

// The friends a visit goes to: the one named, or all who welcome guests;
// none, and the refusal, when nobody can be visited.
struct Hosts {
  std::vector<RunRow> runs;
  ApiReply refusal;
};

Hosts hosts_of_visit(StoreTx& tx, const RunRow& sender, const std::string& target) {
  const auto friends = tx.friends_of(sender.run_id);
  Hosts hosts;
  if (target == "all") {
    if (friends.empty()) {
      return {{}, error_reply(409, kNoFriends)};
    }
    std::copy_if(friends.begin(), friends.end(), std::back_inserter(hosts.runs),
                 [](const RunRow& f) { return f.max_guests > 0; });
    if (hosts.runs.empty()) {
      return {{}, error_reply(409, kNoFriendWelcomes)};
    }
    return hosts;
  }
  auto found = std::find_if(friends.begin(), friends.end(),
                            [&](const RunRow& f) { return f.run_id == target; });
  if (found == friends.end()) {
    return {{}, error_reply(404, kFriendNotFound)};
  }
  if (found->max_guests <= 0) {
    return {{}, error_reply(409, kNoGuestsWelcome)};
  }
  hosts.runs.push_back(*found);
  return hosts;
}

// The sender's pet sets off: away for the visit, and on cooldown for at
// least as long, longer with every host. The cooldown's seconds.
int64_t set_off(StoreTx& tx, RunRow& sender, const VisitPreset& preset, int64_t host_count,
                int64_t now_ms) {
  const int64_t cooldown_seconds = visit_cooldown_seconds(preset, host_count);
  const RunRow before = sender;
  sender.away_until_ms = now_ms + preset.duration_seconds * 1000;
  sender.visit_cooldown_until_ms = now_ms + cooldown_seconds * 1000;
  sender.visit_cooldown_length_ms = cooldown_seconds * 1000;
  tx.update_run(before, sender);
  return cooldown_seconds;
}

// Each host gets the visit to claim, and the message as a greeting.
void queue_visits(StoreTx& tx, const RunRow& sender, const std::vector<RunRow>& hosts,
                  const VisitWish& wish, int64_t now_ms) {
  const VisitPreset& preset = *wish.preset;
  for (const auto& host : hosts) {
    tx.queue_visit(VisitRow{0, host.run_id, sender.run_id, preset.duration_seconds, wish.message,
                            preset.likes, preset.subs, now_ms, 0});
    // A full mailbox drops the greeting; the visit brings the message anyway.
    if (!wish.message.empty() && tx.mailbox_size(host.run_id) < kMaxMailboxItems) {
      tx.add_mail(MailItem{0, host.run_id, "visit_greeting", shown_name(sender), wish.message, 0, 0,
                           0, now_ms});
    }
  }
}

struct TravelBonus {
  int64_t likes = 0;
  int64_t subs = 0;
  int64_t xp = 0;
};

// The travel bonus, the preset's likes and subs for every host, put into
// the sender's mailbox under the name of where the pet went.
TravelBonus put_travel_bonus(StoreTx& tx, const RunRow& sender, const std::string& target_name,
                             const VisitWish& wish, int64_t host_count, int64_t now_ms) {
  TravelBonus bonus;
  bonus.likes = wish.preset->likes * host_count;
  bonus.subs = wish.preset->subs * host_count;
  bonus.xp = bonus.likes * kLikeXp + bonus.subs * kSubXp;
  tx.add_mail(MailItem{0, sender.run_id, "visit_boost", target_name, wish.message, bonus.xp,
                       bonus.likes, bonus.subs, now_ms});
  return bonus;
}

}  // namespace

ApiReply send_friend_visit(GameContext& game, const ApiRequest& request) {
  auto wish = read_visit_wish(request.body);
  if (!wish) {
    return error_reply(400, wish.error());
  }
  const int64_t now_ms = game.now_ms();
  return as_caller_write(game, request, now_ms, [&](StoreTx& tx, RunRow& sender, ApiReply& reply) {
    if (auto refusal = kept_at_home(sender, now_ms)) {
      reply = std::move(*refusal);
      return;
    }
    const Hosts hosts = hosts_of_visit(tx, sender, wish->target);
    if (hosts.runs.empty()) {
      reply = hosts.refusal;
      return;
    }
    // The travel bonus goes to the sender's mailbox: it needs room there.
    if (tx.mailbox_size(sender.run_id) >= kMaxMailboxItems) {
      reply = error_reply(409, kOwnMailboxFull);
      return;
    }
    const auto count = static_cast<int64_t>(hosts.runs.size());
    const int64_t cooldown_seconds = set_off(tx, sender, *wish->preset, count, now_ms);
    queue_visits(tx, sender, hosts.runs, *wish, now_ms);
    const std::string target_name = count == 1 ? shown_name(hosts.runs.front())
                                               : "allen " + std::to_string(count) + " Freunden";
    const TravelBonus bonus = put_travel_bonus(tx, sender, target_name, *wish, count, now_ms);
    reply = ok_reply({{"target_name", target_name},
                      {"duration_seconds", wish->preset->duration_seconds},
                      {"away_until", iso_time_or_null(sender.away_until_ms)},
                      {"visit_cooldown_until", iso_time_or_null(sender.visit_cooldown_until_ms)},
                      {"cooldown_seconds", cooldown_seconds},
                      {"message", wish->message},
                      {"visited_friends", count},
                      {"travel_bonus_likes", bonus.likes},
                      {"travel_bonus_subs", bonus.subs},
                      {"travel_bonus_xp", bonus.xp}});
  });
}

ApiReply claim_incoming_visit(GameContext& game, const ApiRequest& request) {
  // Most claims find nothing: answer those from a read transaction.
  bool visit_waiting = false;
  ApiReply quick = as_caller_read(game, request, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    visit_waiting = tx.oldest_waiting_visit(caller.run_id).has_value();
    reply = ok_reply({{"visit", nullptr}});
  });
  if (!visit_waiting) {
    return quick;
  }
  const int64_t now_ms = game.now_ms();
  return as_caller_write(game, request, now_ms, [&](StoreTx& tx, RunRow& host, ApiReply& reply) {
    const RunRow before = host;
    reply = ok_reply({{"visit", nullptr}});
    // The overlay claims only while it has room for a guest, so a claim
    // means a free slot: a guest sent home early frees it at once.
    if (host.max_guests <= 0 || host.away_until_ms > now_ms) {
      return;
    }
    // Visits of runs that ended meanwhile are dropped on the way.
    while (auto visit = tx.oldest_waiting_visit(host.run_id)) {
      tx.mark_visit_claimed(visit->id, now_ms);
      auto guest = tx.run_by_id(visit->guest_id);
      if (!guest || guest->status == kStatusKilled) {
        continue;
      }
      const int64_t xp_gained = visit->likes * kLikeXp + visit->subs * kSubXp;
      host.xp += xp_gained;
      host.likes_given += visit->likes;
      host.subs_given += visit->subs;
      const auto fresh = take_new_milestones(host);
      tx.update_run(before, host);
      nlohmann::ordered_json body = {{"guest", friend_snapshot_json(*guest)},
                                     {"duration_seconds", visit->duration_seconds},
                                     {"message", visit->message},
                                     {"likes_exchanged", visit->likes},
                                     {"subs_exchanged", visit->subs},
                                     {"xp_gained", xp_gained}};
      put_level_progress(body, host.xp);
      body["new_milestones"] = fresh;
      reply = ok_reply({{"visit", std::move(body)}});
      return;
    }
  });
}

}  // namespace vesk::game
