// SerialWorker: one thread of its own that runs the jobs handed to it one at
// a time, in the order they came. Work that must not hold up the main loop
// (the store file, the autostart entry, the credential store) and must keep
// its order goes here.
//
//   SerialWorker files(ThreadRole::InOrder);
//   files.post([=] { write_store_file(text); });   // returns at once
//   files.drain(std::chrono::milliseconds(500));   // before the process ends
//
// Thread rules: `post` and `drain` from any thread. The destructor lets the
// running job finish, drops the jobs not started yet and joins the thread.
// The worker's thread holds the role it is given (thread_role.h) while it
// runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/base/thread_role.h"

namespace vesk {

class SerialWorker {
 public:
  explicit SerialWorker(std::optional<ThreadRole> role = std::nullopt);
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  ~SerialWorker();

  void post(std::function<void()> job);
  // Waits until every job posted before this call has run, at most
  // `limit`; true when they all ran.
  bool drain(std::chrono::milliseconds limit);

 private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_jobs;
  uint64_t m_posted = 0;
  uint64_t m_done = 0;
  bool m_stopping = false;
  std::optional<ThreadRole> m_role;
  std::thread m_thread;
};

}  // namespace vesk
