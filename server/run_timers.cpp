#include "run_timers.h"

#include <algorithm>

namespace vesk::game {

int64_t visit_cooldown_seconds(const VisitPreset& preset, int64_t host_count) {
  return std::max(kVisitCooldownBaseSeconds + kVisitCooldownPerFriendSeconds * host_count,
                  preset.duration_seconds);
}

TimerLengths longest_timers(int64_t hatch_seconds) {
  const VisitPreset& longest_visit = longest_visit_preset();
  return {hatch_seconds * 1000, longest_visit.duration_seconds * 1000,
          visit_cooldown_seconds(longest_visit, kMaxFriends) * 1000};
}

TimerLengths run_timer_lengths(const RunRow& run, int64_t hatch_seconds, int64_t now_ms,
                               const std::function<int64_t()>& friend_count) {
  TimerLengths lengths = longest_timers(hatch_seconds);
  if (run.visit_cooldown_length_ms > 0) {
    lengths.visit_cooldown_ms = std::min(lengths.visit_cooldown_ms, run.visit_cooldown_length_ms);
    return lengths;
  }
  const VisitPreset& longest_visit = longest_visit_preset();
  const int64_t without_friends_ms = visit_cooldown_seconds(longest_visit, 0) * 1000;
  if (moment_within_reach(run.visit_cooldown_until_ms, without_friends_ms, now_ms) !=
      run.visit_cooldown_until_ms) {
    const int64_t friends = std::clamp<int64_t>(friend_count(), 0, kMaxFriends);
    lengths.visit_cooldown_ms = visit_cooldown_seconds(longest_visit, friends) * 1000;
  }
  return lengths;
}

int64_t moment_within_reach(int64_t moment_ms, int64_t longest_ms, int64_t now_ms) {
  return std::min(moment_ms, now_ms + longest_ms);
}

bool bring_timers_within_reach(RunRow& run, const TimerLengths& longest, int64_t now_ms) {
  bool moved = false;
  auto bring = [&](int64_t& moment_ms, int64_t longest_ms) {
    const int64_t within_ms = moment_within_reach(moment_ms, longest_ms, now_ms);
    moved = moved || within_ms != moment_ms;
    moment_ms = within_ms;
  };
  bring(run.hatch_at_ms, longest.hatch_ms);
  bring(run.away_until_ms, longest.away_ms);
  bring(run.visit_cooldown_until_ms, longest.visit_cooldown_ms);
  return moved;
}

}  // namespace vesk::game
