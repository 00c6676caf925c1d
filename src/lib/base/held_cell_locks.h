// The rule that no thread waits while it holds a cell's lock (cell.h), kept
// by debug builds: they count, per thread, the cell locks it holds, and every
// place that waits for another thread (a call handed to the main loop, a
// worker drained or joined, the credential store's answer) asks that none is
// held. Another thread that needs the same cell meanwhile would otherwise
// hang the program.
//
//   flag.with([&](bool& on) { on = !on; });           // counted while it runs
//   debug_require_no_cell_lock("SerialWorker::drain");  // before the wait
//
// A wait under a cell's lock ends the process with a message naming the
// waiting place. Release builds neither count nor check.
//
// Thread rules: any thread; the count is the calling thread's own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vesk {

#ifdef NDEBUG
inline constexpr bool kCheckCellLocks = false;
#else
inline constexpr bool kCheckCellLocks = true;
#endif

namespace detail {
inline thread_local int t_cell_locks_held = 0;
}  // namespace detail

// How many cell locks the calling thread holds (counted in debug builds).
inline int cell_locks_held() {
  return detail::t_cell_locks_held;
}

// Counts one cell lock for the calling thread while it lives; `Cell` keeps
// one across the code it runs under its lock.
class CellLockHeld {
 public:
  CellLockHeld() { ++detail::t_cell_locks_held; }
  CellLockHeld(const CellLockHeld&) = delete;
  CellLockHeld& operator=(const CellLockHeld&) = delete;
  ~CellLockHeld() { --detail::t_cell_locks_held; }
};

// Ends the process with "<what> waits while this thread holds a cell's lock"
// when the calling thread holds one.
inline void require_no_cell_lock(std::string_view what) {
  if (detail::t_cell_locks_held == 0)
    return;
  std::fprintf(stderr, "%.*s waits while this thread holds a cell's lock\n",
               static_cast<int>(what.size()), what.data());
  std::abort();
}

// `require_no_cell_lock` in debug builds; nothing in release builds.
inline void debug_require_no_cell_lock(std::string_view what) {
  if constexpr (kCheckCellLocks)
    require_no_cell_lock(what);
}

}  // namespace vesk
