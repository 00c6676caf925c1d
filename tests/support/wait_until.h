// wait_until: waits for what another thread or process brings about.
//
//   ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }));
//
// The deadline is generous, as a busy or two-core machine starts processes
// and answers late; the wait ends as soon as the condition holds. A test
// proves that something did not happen by waiting for something that comes
// after it, never by a pause. Any thread.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vesk::testing {

inline constexpr std::chrono::milliseconds kWaitDeadline{60'000};

inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds within = kWaitDeadline,
                       std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace vesk::testing
