// The two threads with rules of their own: the main thread, which runs the
// shell's event loop (windows, the tray, the commands that answer at once),
// and the in-order thread, which does the file and credential work one job at
// a time in the order it came. The thread that runs the loop or the worker
// takes its role; code that must run on one of them says so with
// `debug_require_thread`, and debug builds end the process with a message
// when another thread gets there.
//
//   ThreadRoleClaim claim(ThreadRole::InOrder);          // the worker, first thing
//   debug_require_thread(ThreadRole::InOrder, "save_config_store");
//
// A role that no thread holds (tests that run such jobs where they stand)
// is not checked.
//
// Thread rules: any thread.
#pragma once

#include <string_view>

namespace vesk {

enum class ThreadRole { Main = 1, InOrder };

// Gives the calling thread `role` for as long as the claim lives.
class ThreadRoleClaim {
 public:
  explicit ThreadRoleClaim(ThreadRole role);
  ThreadRoleClaim(const ThreadRoleClaim&) = delete;
  ThreadRoleClaim& operator=(const ThreadRoleClaim&) = delete;
  ~ThreadRoleClaim();

 private:
  ThreadRole m_role;
};

// Whether a thread holds `role` and it is not the calling one.
bool off_thread(ThreadRole role);

// Ends the process with a message naming `what` when called off the thread
// that holds `role`; nothing when no thread holds it.
void require_thread(ThreadRole role, std::string_view what);

#ifdef NDEBUG
inline constexpr bool kCheckThreadRoles = false;
#else
inline constexpr bool kCheckThreadRoles = true;
#endif

// `require_thread` in debug builds; nothing in release builds.
inline void debug_require_thread(ThreadRole role, std::string_view what) {
  if constexpr (kCheckThreadRoles)
    require_thread(role, what);
}

}  // namespace vesk
