// A run's timers: the moments it waits for (its egg's hatch, its pet's
// return from a visit, the end of its visit cooldown), how long each can
// run at most, and the one rule that keeps a moment set by a wall clock that
// was ahead from holding anyone longer than that: a stored moment further
// ahead than its timer's longest length counts as now plus that length. A
// clock that jumps then costs a run at most one timer's length, and its
// visit cooldown at most the cooldown it started.
//
//   const RunRow stored = run;
//   const auto lengths = run_timer_lengths(run, hatch_seconds, now_ms, count_friends);
//   if (bring_timers_within_reach(run, lengths, now_ms)) {
//     tx.update_run(stored, run);  // stays where it was put
//   }
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>

#include "run_record.h"
#include "visit_presets.h"

namespace vesk::game {

struct TimerLengths {
  int64_t hatch_ms = 0;
  int64_t away_ms = 0;
  int64_t visit_cooldown_ms = 0;
};

// The cooldown a visit to that many hosts starts: at least as long as the
// visit, longer with every host.
int64_t visit_cooldown_seconds(const VisitPreset& preset, int64_t host_count);

// The longest each timer can run: the hatch as the server is set, the
// longest visit, the cooldown of the longest visit to the most friends.
TimerLengths longest_timers(int64_t hatch_seconds);

// The longest each of this run's timers can run: as longest_timers, but the
// visit cooldown only as long as the one the run started, stored with it;
// for a cooldown stored without its length (by an older version), the
// cooldown of the longest visit to every friend the run has now.
// `friend_count` is asked only for such a cooldown that lies further ahead
// than a visit to nobody could set.
TimerLengths run_timer_lengths(const RunRow& run, int64_t hatch_seconds, int64_t now_ms,
                               const std::function<int64_t()>& friend_count);

// The moment, or now plus the longest length when it lies further ahead.
int64_t moment_within_reach(int64_t moment_ms, int64_t longest_ms, int64_t now_ms);

// Brings each of the run's moments within reach; whether any of them moved.
bool bring_timers_within_reach(RunRow& run, const TimerLengths& longest, int64_t now_ms);

}  // namespace vesk::game
