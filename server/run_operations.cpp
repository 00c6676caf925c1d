// Runs: creation, the run record, name, items, heartbeat and hatching,
// actions, recovery and the end of a run.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "error_texts.h"
#include "hidden_characters.h"
#include "item_ranges.h"
#include "level_curve.h"
#include "milestones.h"
#include "operations.h"
#include "secrets.h"

namespace vesk::game {

namespace {

constexpr size_t kMaxPetNameChars = 32;
constexpr size_t kMaxItems = 24;
constexpr size_t kMaxItemIdChars = 64;
constexpr size_t kMaxSecretChars = 128;

nlohmann::ordered_json milestones_json(const std::vector<std::string>& names) {
  return nlohmann::ordered_json(names);
}

bool within(const nlohmann::json& value, const ItemNumberRange& range) {
  if (!value.is_number()) {
    return false;
  }
  const double number = value.get<double>();
  return std::isfinite(number) && number >= range.low && number <= range.high;
}

// The number as stored: a whole number as sent, a fraction without the
// sign of a negative zero.
nlohmann::ordered_json stored_number(const nlohmann::json& value) {
  if (value.is_number_float()) {
    return value.get<double>() + 0.0;
  }
  return value;
}

bool is_layer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    return value.get<uint64_t>() <= static_cast<uint64_t>(kItemHighestLayer);
  }
  return value.is_number_integer() && value.get<int64_t>() >= kItemLowestLayer &&
         value.get<int64_t>() <= kItemHighestLayer;
}

// One worn item as stored: known keys only, each of the right type and
// within what the studio writes; the error text when it is not.
Result<nlohmann::ordered_json> checked_item(const nlohmann::json& item) {
  if (!item.is_object() || !item.contains("item_id") || !item["item_id"].is_string()) {
    return make_error(kBadItems);
  }
  const auto id = item["item_id"].get<std::string>();
  // Friends' pages carry it; the item studio shows it for an item the
  // catalog does not hold.
  if (id.empty() || utf8_length(id) > kMaxItemIdChars || !is_printable_id(id)) {
    return make_error(kBadItems);
  }
  nlohmann::ordered_json entry = {{"item_id", id}};
  for (const auto& range : kItemPosition) {
    if (!item.contains(range.key) || !item[range.key].is_number()) {
      return make_error(kBadItems);
    }
    if (!within(item[range.key], range)) {
      return make_error(range.refusal);
    }
    entry[range.key] = stored_number(item[range.key]);
  }
  for (const auto& range : kItemOptionalNumbers) {
    if (!item.contains(range.key)) {
      continue;
    }
    if (!item[range.key].is_number()) {
      return make_error(kBadItems);
    }
    if (!within(item[range.key], range)) {
      return make_error(range.refusal);
    }
    entry[range.key] = stored_number(item[range.key]);
  }
  if (item.contains("z")) {
    if (!item["z"].is_number_integer()) {
      return make_error(item["z"].is_number() ? kItemLayerOutOfRange : kBadItems);
    }
    if (!is_layer(item["z"])) {
      return make_error(kItemLayerOutOfRange);
    }
    entry["z"] = item["z"];
  }
  if (item.contains("flip_x")) {
    if (!item["flip_x"].is_boolean()) {
      return make_error(kBadItems);
    }
    entry["flip_x"] = item["flip_x"];
  }
  return entry;
}

// The worn items as stored, or the error text of the first item refused.
Result<nlohmann::ordered_json> checked_items(const nlohmann::json& items) {
  if (!items.is_array() || items.size() > kMaxItems) {
    return make_error(kBadItems);
  }
  auto stored = nlohmann::ordered_json::array();
  for (const auto& item : items) {
    auto entry = checked_item(item);
    if (!entry) {
      return make_error(entry.error());
    }
    stored.push_back(std::move(*entry));
  }
  return stored;
}

// An action's id as the pages make it: the time in epoch milliseconds, a
// hyphen, five characters of 0-9 and a-z ("1767225600000-k3x9a").
constexpr size_t kMaxActionIdTimeDigits = 16;
constexpr size_t kActionIdSuffixChars = 5;

bool is_action_id(std::string_view id) {
  const size_t hyphen = id.find('-');
  if (hyphen == std::string_view::npos || hyphen == 0 || hyphen > kMaxActionIdTimeDigits ||
      id.size() - hyphen - 1 != kActionIdSuffixChars) {
    return false;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto suffix_char = [&](char c) { return digit(c) || (c >= 'a' && c <= 'z'); };
  return std::all_of(id.begin(), id.begin() + hyphen, digit) &&
         std::all_of(id.begin() + hyphen + 1, id.end(), suffix_char);
}

// The action's id: none when the body has no "id" (a page of an older
// version), the error text when it is not one.
Result<std::optional<std::string>> action_id_of(const nlohmann::json& body) {
  if (!body.contains("id")) {
    return std::optional<std::string>();
  }
  const auto& id = body["id"];
  if (!id.is_string() || !is_action_id(id.get_ref<const std::string&>())) {
    return make_error(kBadActionId);
  }
  return std::optional<std::string>(id.get<std::string>());
}

// What an action answers: the run's level progress and the milestones it
// reached.
nlohmann::ordered_json action_result(const RunRow& run, const std::vector<std::string>& fresh) {
  nlohmann::ordered_json result;
  put_level_progress(result, run.xp);
  result["new_milestones"] = milestones_json(fresh);
  return result;
}

}  // namespace

ApiReply create_run(GameContext& game, const ApiRequest& request) {
  const int64_t now_ms = game.now_ms();
  if (auto refusal =
          over_allowance(game, request, game.limits.create_run, request.client_address)) {
    return *refusal;
  }
  const std::string run_token = make_secret();
  const std::string recovery_secret = make_secret();
  const std::string obs_read_token = make_secret();
  RunRow run;
  run.run_id = make_run_id();
  run.token_hash = hash_secret(run_token);
  run.recovery_hash = hash_secret(recovery_secret);
  run.obs_read_hash = hash_secret(obs_read_token);
  run.created_at_ms = now_ms;
  run.last_seen_ms = now_ms;
  run.hatch_at_ms = now_ms + game.settings.hatch_seconds * 1000;
  return in_write(game, request, [&](StoreTx& tx, ApiReply& reply) {
    run.pub_code = unused_code(tx, "PUB");
    run.friend_code = unused_code(tx, "FRD");
    tx.insert_run(run);
    reply = ok_reply({{"run_id", run.run_id},
                      {"run_token", run_token},
                      {"recovery_secret", recovery_secret},
                      {"obs_read_token", obs_read_token}});
  });
}

ApiReply get_me(GameContext& game, const ApiRequest& request) {
  return as_caller_read(game, request, [&](StoreTx&, RunRow& caller, ApiReply& reply) {
    reply = ok_reply(run_json(caller));
  });
}

ApiReply update_pet_name(GameContext& game, const ApiRequest& request) {
  auto body = parse_body_object(request.body, EmptyBody::Refused);
  if (!body) {
    return error_reply(400, body.error());
  }
  std::string name;
  if (body->contains("pet_name") && !(*body)["pet_name"].is_null()) {
    if (!(*body)["pet_name"].is_string()) {
      return error_reply(400, kBadPetName);
    }
    name = trim_blanks((*body)["pet_name"].get<std::string>());
  } else if (!body->contains("pet_name")) {
    return error_reply(400, kBadPetName);
  }
  if (utf8_length(name) > kMaxPetNameChars) {
    return error_reply(400, kBadPetName);
  }
  // Shown to others in the ranking: every character of it must show, and
  // something must.
  if (holds_hidden_characters(name)) {
    return error_reply(400, kPetNameHidden);
  }
  if (!name.empty() && !shows_a_visible_character(name)) {
    return error_reply(400, kPetNameBlank);
  }
  return as_caller_write(game, request, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    const RunRow before = caller;
    caller.pet_name = name;
    tx.update_run(before, caller);
    reply = ok_reply({{"pet_name", name_or_null(name)}});
  });
}

ApiReply update_items(GameContext& game, const ApiRequest& request) {
  auto body = parse_body_object(request.body, EmptyBody::Refused);
  if (!body) {
    return error_reply(400, body.error());
  }
  if (!body->contains("items")) {
    return error_reply(400, kBadItems);
  }
  auto items = checked_items((*body)["items"]);
  if (!items) {
    return error_reply(400, items.error());
  }
  return as_caller_write(game, request, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    const RunRow before = caller;
    caller.equipped_items_json = items->dump();
    tx.update_run(before, caller);
    reply = ok_reply({{"equipped_items", *items}});
  });
}

ApiReply heartbeat(GameContext& game, const ApiRequest& request) {
  const int64_t now_ms = game.now_ms();
  return as_caller_write(game, request, now_ms, [&](StoreTx& tx, RunRow& run, ApiReply& reply) {
    const RunRow before = run;
    bool hatched_now = false;
    if (run.status == kStatusEgg && now_ms >= run.hatch_at_ms) {
      run.status = kStatusHatched;
      hatched_now = true;
    }
    if (run.away_until_ms != 0 && run.away_until_ms <= now_ms) {
      run.away_until_ms = 0;
    }
    if (run.visit_cooldown_until_ms != 0 && run.visit_cooldown_until_ms <= now_ms) {
      run.visit_cooldown_until_ms = 0;
    }
    run.last_seen_ms = now_ms;
    const auto fresh = take_new_milestones(run);
    tx.update_run(before, run);
    nlohmann::ordered_json body = {{"status", run.status}};
    put_level_progress(body, run.xp);
    body["away_until"] = iso_time_or_null(run.away_until_ms);
    body["visit_cooldown_until"] = iso_time_or_null(run.visit_cooldown_until_ms);
    body["hatched_now"] = hatched_now;
    body["new_milestones"] = milestones_json(fresh);
    reply = ok_reply(std::move(body));
  });
}

ApiReply action(GameContext& game, const ApiRequest& request) {
  auto body = parse_body_object(request.body, EmptyBody::Refused);
  if (!body) {
    return error_reply(400, body.error());
  }
  const auto type = body->value("type", nlohmann::json()).is_string()
                        ? (*body)["type"].get<std::string>()
                        : std::string();
  if (type != "pat" && type != "like" && type != "sub") {
    return error_reply(400, kBadActionType);
  }
  auto id = action_id_of(*body);
  if (!id) {
    return error_reply(400, id.error());
  }
  const int64_t now_ms = game.now_ms();
  return as_caller_write(game, request, now_ms, [&](StoreTx& tx, RunRow& run, ApiReply& reply) {
    // Sent again (its answer was lost): applied already, so it takes
    // nothing and changes nothing; the answer is the run as it stands.
    // Noted at once otherwise, and put back when the action is refused.
    std::optional<std::string> ids_before;
    if (*id) {
      ids_before = tx.note_action_id(run.run_id, **id);
      if (!ids_before) {
        reply = ok_reply(action_result(run, {}));
        return;
      }
    }
    auto refuse = [&](ApiReply refusal) {
      if (ids_before) {
        tx.keep_applied_action_ids(run.run_id, *ids_before);
      }
      reply = std::move(refusal);
    };
    if (auto wait_s = tx.take_allowance(game.limits.action, run.run_id)) {
      refuse(too_many_requests(*wait_s));
      return;
    }
    if (run.away_until_ms > now_ms) {
      refuse(error_reply(409, kPetAway,
                         {{"away_seconds_left", seconds_until(run.away_until_ms, now_ms)}}));
      return;
    }
    const RunRow before = run;
    if (type == "pat") {
      run.xp += kPatXp;
      run.pats_given += 1;
    } else if (type == "like") {
      run.xp += kLikeXp;
      run.likes_given += 1;
    } else {
      run.xp += kSubXp;
      run.subs_given += 1;
    }
    const auto fresh = take_new_milestones(run);
    tx.update_run(before, run);
    reply = ok_reply(action_result(run, fresh));
  });
}

ApiReply recover(GameContext& game, const ApiRequest& request) {
  auto admitted = admit_by_address(game, request, game.limits.recover);
  if (!admitted.body) {
    return admitted.refusal;
  }
  const auto secret_value = admitted.body->value("recovery_secret", nlohmann::json());
  if (!secret_value.is_string()) {
    return error_reply(400, kBadRecoverySecret);
  }
  const std::string secret = trim_blanks(secret_value.get<std::string>());
  if (secret.empty() || secret.size() > kMaxSecretChars) {
    return error_reply(400, kBadRecoverySecret);
  }
  const std::string run_token = make_secret();
  return in_write(game, request, [&](StoreTx& tx, ApiReply& reply) {
    const std::string hash = hash_secret(secret);
    auto run = tx.run_by_recovery_hash(hash);
    if (!run || !secrets_equal(run->recovery_hash, hash)) {
      reply = error_reply(404, kUnknownRecoverySecret);
      return;
    }
    if (run->status == kStatusKilled) {
      reply = error_reply(410, kRunEnded);
      return;
    }
    const RunRow before = *run;
    run->token_hash = hash_secret(run_token);
    tx.update_run(before, *run);
    reply = ok_reply({{"run_id", run->run_id}, {"run_token", run_token}});
  });
}

ApiReply kill_run(GameContext& game, const ApiRequest& request) {
  const int64_t now_ms = game.now_ms();
  return as_caller_write(game, request, now_ms, [&](StoreTx& tx, RunRow& caller, ApiReply& reply) {
    const RunRow before = caller;
    caller.status = kStatusKilled;
    caller.killed_at_ms = now_ms;
    tx.update_run(before, caller);
    // Its friends' lists drop it; their slots are free again.
    tx.remove_friendships(caller.run_id);
    // Its actions are refused from now on (410): their ids are no more use.
    tx.forget_applied_actions(caller.run_id);
    reply = ok_reply({{"ok", true}});
  });
}

}  // namespace vesk::game
