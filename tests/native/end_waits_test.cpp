#include <gtest/gtest.h>

#include "lib/base/end_waits.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

struct EndCase {
  const char* name;
  // Milliseconds after the quit signal (or the tray's quit) at which the main
  // loop ended; the forced end, when there is one, is 1,500 ms after it.
  int loop_ended_ms;
  bool forced;
  int store_until_ms;
  int log_until_ms;
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class EndWaitsPlan : public ::testing::TestWithParam<EndCase> {};

// Both waits end before a forced end would cut them off, the settings' wait
// first; without a forced end each has its own time.
TEST_P(EndWaitsPlan, fits_both_waits_into_the_time_left) {
  const auto& c = GetParam();
  const EndClock::time_point start{};
  std::optional<EndClock::time_point> forced;
  if (c.forced)
    forced = start + 1500ms;
  EndWaits waits = plan_end_waits(start + std::chrono::milliseconds(c.loop_ended_ms), forced);
  EXPECT_EQ(waits.store_until, start + std::chrono::milliseconds(c.store_until_ms));
  EXPECT_EQ(waits.log_until, start + std::chrono::milliseconds(c.log_until_ms));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndWaitsPlan,
    ::testing::Values(EndCase{"tray_quit", 0, false, 1000, 1300},
                      EndCase{"signal_quick_loop_end", 50, true, 1050, 1350},
                      EndCase{"signal_slow_loop_end", 400, true, 1100, 1400},
                      EndCase{"signal_very_slow_loop_end", 1250, true, 1250, 1400},
                      EndCase{"signal_loop_end_after_the_margin", 1450, true, 1450, 1450}),
    [](const ::testing::TestParamInfo<EndCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace vesk
