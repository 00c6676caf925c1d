// run_joined_thread with POSIX threads, which let the caller choose the stack.
#include "lib/base/joined_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>
#include <system_error>

#include "lib/base/held_cell_locks.h"

namespace vesk {
namespace {

struct ThreadJob {
  std::function<void()> body;
  std::string name;
  bool failed = false;
};

void* thread_main(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  // Linux keeps at most 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
  try {
    job->body();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

std::string system_error_text(int code) {
  return std::error_code(code, std::generic_category()).message() + " (os error " +
         std::to_string(code) + ")";
}

}  // namespace

Result<ThreadOutcome> run_joined_thread(const ThreadSpec& spec, std::function<void()> body) {
  debug_require_no_cell_lock("run_joined_thread");
  ThreadJob job{std::move(body), std::string(spec.name), false};
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    return make_error(system_error_text(rc));
  int rc = pthread_attr_setstacksize(&attr, spec.stack_bytes);
  pthread_t thread{};
  if (rc == 0)
    rc = pthread_create(&thread, &attr, thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return make_error(system_error_text(rc));
  pthread_join(thread, nullptr);
  return job.failed ? ThreadOutcome::Failed : ThreadOutcome::Completed;
}

}  // namespace vesk
