#include "lib/base/end_waits.h"

#include <algorithm>

namespace vesk {

EndWaits plan_end_waits(EndClock::time_point loop_ended,
                        std::optional<EndClock::time_point> forced_end_at) {
  EndWaits waits{loop_ended + kStoreWaitAtEnd, loop_ended + kStoreWaitAtEnd + kLogWaitAtEnd};
  if (!forced_end_at)
    return waits;
  const EndClock::time_point last = std::max(loop_ended, *forced_end_at - kForcedEndMargin);
  waits.log_until = std::min(waits.log_until, last);
  waits.store_until = std::clamp(waits.log_until - kLogWaitAtEnd, loop_ended, waits.store_until);
  return waits;
}

}  // namespace vesk
