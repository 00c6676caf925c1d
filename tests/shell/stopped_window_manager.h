// Holds the desktop session's window manager stopped (SIGSTOP) for as long as
// it lives: meanwhile the window manager reads nothing of the windows, and
// what it reads when it goes on is their state of then, as on a machine too
// busy to let it get to them sooner. tools/with-desktop.sh names the window
// manager's process in VESK_DESKTOP_WM_PID.
//
//   StoppedWindowManager window_manager;
//   ASSERT_TRUE(window_manager.stopped());
//   ... show and place windows ...
//   window_manager.go_on();
//
// Any thread; one at a time.
#pragma once

#include <sys/types.h>

namespace vesk::testing {

class StoppedWindowManager {
 public:
  // Stops the window manager and waits until it is stopped.
  StoppedWindowManager();
  ~StoppedWindowManager();
  StoppedWindowManager(const StoppedWindowManager&) = delete;
  StoppedWindowManager& operator=(const StoppedWindowManager&) = delete;

  // False when there is no window manager to stop, or it did not stop.
  bool stopped() const { return m_pid > 0; }
  void go_on();

 private:
  pid_t m_pid = 0;
};

}  // namespace vesk::testing
