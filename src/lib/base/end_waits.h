// How long the program waits at its end for the work it handed to its own
// threads: first the file and credential work (the settings), then the
// diagnostic log. When a quit signal has set a moment at which the process is
// ended regardless, both waits are over a margin before it, so that neither
// is cut off half-way.
//
//   EndWaits waits = plan_end_waits(steady_clock::now(), forced_exit_at);
//   store_work.drain(remaining(waits.store_until));
//   log_queue.drain_until(waits.log_until);
//
// Thread rules: any thread; pure function.
#pragma once

#include <chrono>
#include <optional>

namespace vesk {

using EndClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kStoreWaitAtEnd{1000};
inline constexpr std::chrono::milliseconds kLogWaitAtEnd{300};
// What is left before a forced end for the program's own last steps.
inline constexpr std::chrono::milliseconds kForcedEndMargin{100};

struct EndWaits {
  EndClock::time_point store_until;
  EndClock::time_point log_until;
};

// `loop_ended`: when the main loop returned. The store wait takes up to
// `kStoreWaitAtEnd` and leaves the log `kLogWaitAtEnd`; before a forced end,
// both end `kForcedEndMargin` before it, the log keeping its share as far as
// the time allows. Never earlier than `loop_ended`.
EndWaits plan_end_waits(EndClock::time_point loop_ended,
                        std::optional<EndClock::time_point> forced_end_at);

}  // namespace vesk
