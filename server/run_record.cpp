#include "run_record.h"

#include "level_curve.h"
#include "time_text.h"

namespace vesk::game {

namespace {

nlohmann::ordered_json parse_stored_list(const std::string& text) {
  auto value = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!value.is_array()) {
    return nlohmann::ordered_json::array();
  }
  return value;
}

}  // namespace

void put_level_progress(nlohmann::ordered_json& body, int64_t xp) {
  const LevelProgress progress = level_progress(xp);
  body["xp"] = progress.xp;
  body["level"] = progress.level;
  body["xp_in_level"] = progress.xp_in_level;
  body["xp_for_next"] = progress.xp_for_next;
}

nlohmann::ordered_json name_or_null(const std::string& name) {
  if (name.empty()) {
    return nullptr;
  }
  return name;
}

std::vector<std::string> milestone_list(const RunRow& run) {
  std::vector<std::string> names;
  for (const auto& entry : parse_stored_list(run.milestones_json)) {
    if (entry.is_string()) {
      names.push_back(entry.get<std::string>());
    }
  }
  return names;
}

nlohmann::ordered_json run_json(const RunRow& run) {
  nlohmann::ordered_json body;
  body["run_id"] = run.run_id;
  body["status"] = run.status;
  put_level_progress(body, run.xp);
  body["pet_name"] = name_or_null(run.pet_name);
  body["pack_id"] = run.pack_id;
  body["color_variant"] = run.color_variant;
  body["equipped_items"] = parse_stored_list(run.equipped_items_json);
  body["hatch_at"] = iso_time(run.hatch_at_ms);
  body["away_until"] = iso_time_or_null(run.away_until_ms);
  body["visit_cooldown_until"] = iso_time_or_null(run.visit_cooldown_until_ms);
  body["visit_cooldown_base_seconds"] = kVisitCooldownBaseSeconds;
  body["visit_cooldown_per_friend_seconds"] = kVisitCooldownPerFriendSeconds;
  body["milestones"] = parse_stored_list(run.milestones_json);
  body["pats_given"] = run.pats_given;
  body["likes_given"] = run.likes_given;
  body["subs_given"] = run.subs_given;
  body["privacy"] = {{"pub_code", run.pub_code},
                     {"friend_code", run.friend_code},
                     {"ranking_visibility", run.ranking_visibility},
                     {"mailbox_mode", run.mailbox_mode},
                     {"max_guests", run.max_guests}};
  return body;
}

nlohmann::ordered_json friend_snapshot_json(const RunRow& run) {
  nlohmann::ordered_json body;
  body["run_id"] = run.run_id;
  body["pet_name"] = name_or_null(run.pet_name);
  body["level"] = level_progress(run.xp).level;
  body["status"] = run.status;
  body["pack_id"] = run.pack_id;
  body["color_variant"] = run.color_variant;
  body["equipped_items"] = parse_stored_list(run.equipped_items_json);
  return body;
}

}  // namespace vesk::game
