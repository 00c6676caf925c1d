// The experience curve: level 1 spans 100 XP and every further level 50 XP
// more than the one before (100, 150, 200, ...).
//
//   LevelProgress p = level_progress(260);  // level 3, 10 of 200
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

namespace vesk::game {

inline constexpr int64_t kPatXp = 10;
inline constexpr int64_t kLikeXp = 25;
inline constexpr int64_t kSubXp = 150;

struct LevelProgress {
  int64_t xp = 0;
  int64_t level = 1;
  int64_t xp_in_level = 0;
  int64_t xp_for_next = 100;
};

int64_t xp_span_of_level(int64_t level);

LevelProgress level_progress(int64_t xp);

}  // namespace vesk::game
