// RunRow: one run as the store keeps it, and the records built from it.
//
//   RunRow run = ...;            // from GameStore
//   reply.body = run_json(run, now_ms);
//
// Plain records; any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vesk::game {

inline constexpr const char* kStatusEgg = "egg";
inline constexpr const char* kStatusHatched = "aktiv";
inline constexpr const char* kStatusKilled = "killed";

struct RunRow {
  std::string run_id;
  std::string token_hash;     // SHA-256 of the run token
  std::string recovery_hash;  // SHA-256 of the recovery secret
  std::string obs_read_hash;  // SHA-256 of the read token
  std::string status = kStatusEgg;
  int64_t xp = 0;
  std::string pet_name;  // empty: no name
  std::string pack_id = "alpha-chibi";
  std::string color_variant = "alpha-violet";
  std::string equipped_items_json = "[]";
  std::string milestones_json = "[]";
  int64_t created_at_ms = 0;
  int64_t hatch_at_ms = 0;
  int64_t away_until_ms = 0;            // 0: not away
  int64_t visit_cooldown_until_ms = 0;  // 0: no cooldown
  // The length of the cooldown when it was set; 0: not stored (set before
  // lengths were kept).
  int64_t visit_cooldown_length_ms = 0;
  int64_t last_seen_ms = 0;
  int64_t killed_at_ms = 0;
  int64_t pats_given = 0;
  int64_t likes_given = 0;
  int64_t subs_given = 0;
  std::string pub_code;
  std::string friend_code;
  std::string ranking_visibility = "public";
  std::string mailbox_mode = "all";
  int64_t max_guests = 3;
};

inline constexpr int64_t kVisitCooldownBaseSeconds = 300;
inline constexpr int64_t kVisitCooldownPerFriendSeconds = 150;

// A run has at most this many friends, so a visit to all goes to at most as
// many hosts.
inline constexpr int64_t kMaxFriends = 50;

// The four level fields at the top of an object.
void put_level_progress(nlohmann::ordered_json& body, int64_t xp);

// `Run`, the reply of getMe.
nlohmann::ordered_json run_json(const RunRow& run);

// `FriendSnapshot`.
nlohmann::ordered_json friend_snapshot_json(const RunRow& run);

// JSON null for an empty name, else the name.
nlohmann::ordered_json name_or_null(const std::string& name);

std::vector<std::string> milestone_list(const RunRow& run);

}  // namespace vesk::game
