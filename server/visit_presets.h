// The visit lengths a sender can choose (`duration_preset`) and what each
// visit brings: likes and subs for the host, the same as travel bonus for
// the sender, per visited friend.
//
//   const VisitPreset* preset = find_visit_preset("cozy");
//
// Constant table; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::game {

struct VisitPreset {
  std::string_view key;
  int64_t duration_seconds;
  int64_t likes;  // per visited friend
  int64_t subs;   // per visited friend
};

inline constexpr std::string_view kDefaultVisitPreset = "quick";

// nullptr for an unknown key.
const VisitPreset* find_visit_preset(std::string_view key);

// The longest visit.
const VisitPreset& longest_visit_preset();

}  // namespace vesk::game
