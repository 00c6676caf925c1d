// run_joined_thread with a Win32 thread, whose stack size is set at creation.
#include "lib/base/joined_thread.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <process.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "lib/base/held_cell_locks.h"

namespace vesk {
namespace {

struct ThreadJob {
  std::function<void()> body;
  bool failed = false;
};

unsigned __stdcall thread_main(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  try {
    job->body();
  } catch (...) {
    job->failed = true;
  }
  return 0;
}

}  // namespace

Result<ThreadOutcome> run_joined_thread(const ThreadSpec& spec, std::function<void()> body) {
  debug_require_no_cell_lock("run_joined_thread");
  ThreadJob job{std::move(body), false};
  const uintptr_t handle =
      _beginthreadex(nullptr, static_cast<unsigned>(spec.stack_bytes), thread_main, &job,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    const int code = errno;
    return make_error(std::error_code(code, std::generic_category()).message() + " (os error " +
                      std::to_string(code) + ")");
  }
  WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  return job.failed ? ThreadOutcome::Failed : ThreadOutcome::Completed;
}

}  // namespace vesk
