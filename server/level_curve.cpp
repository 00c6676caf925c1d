#include "level_curve.h"

#include <algorithm>

namespace vesk::game {

int64_t xp_span_of_level(int64_t level) {
  return 100 + 50 * (std::max<int64_t>(level, 1) - 1);
}

LevelProgress level_progress(int64_t xp) {
  LevelProgress progress;
  progress.xp = std::max<int64_t>(xp, 0);
  int64_t left = progress.xp;
  int64_t level = 1;
  while (left >= xp_span_of_level(level)) {
    left -= xp_span_of_level(level);
    ++level;
  }
  progress.level = level;
  progress.xp_in_level = left;
  progress.xp_for_next = xp_span_of_level(level);
  return progress;
}

}  // namespace vesk::game
