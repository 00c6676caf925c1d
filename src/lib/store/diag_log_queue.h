// DiagLogQueue: the diagnostic log's own writer thread, so that no caller
// waits on the log's files (a log share that hangs holds up nobody). Each
// line is stamped when it is handed over, the moment its event happened, and
// the lines are written in the order they came. While the writer is stuck,
// at most `DiagLogQueueLimits::lines` lines of together at most its `bytes`
// wait; later lines are dropped and counted, and once there is room again
// one line, stamped when the first was dropped, says how many:
// "LOG 12 lines dropped: the log could not keep up".
//
//   DiagLogQueue log([&host](const Shell* app, int64_t seconds, std::string_view line) {
//     write_diag_log(app, host, seconds, line);
//   });
//   log.post(&app, "STARTUP v=0.1.21 ...");   // never waits
//   log.drain_until(deadline);                // before the process ends
//
// Thread rules: `post` and `drain_until` from any thread. The destructor
// drops what has not been written and joins the writer after its line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "lib/runtime/shell.h"

namespace vesk {

// How much may wait for the writer.
struct DiagLogQueueLimits {
  size_t lines = 1000;
  size_t bytes = 1024 * 1024;
};

class DiagLogQueue {
 public:
  using WriteFn =
      std::function<void(const Shell* app, int64_t unix_seconds, std::string_view message)>;
  using ClockFn = std::function<int64_t()>;
  using Limits = DiagLogQueueLimits;

  // `clock` gives the Unix seconds a line is stamped with.
  explicit DiagLogQueue(WriteFn write, Limits limits = Limits{}, ClockFn clock = {});
  DiagLogQueue(const DiagLogQueue&) = delete;
  DiagLogQueue& operator=(const DiagLogQueue&) = delete;
  ~DiagLogQueue();

  // Stamps the line and queues it, or counts it as dropped when the queue is
  // full. `app` null: the line goes to the share file only.
  void post(const Shell* app, std::string message);
  // Waits until every line handed over (and the count of dropped ones) is
  // written, at most until `deadline`; true when it all was.
  bool drain_until(std::chrono::steady_clock::time_point deadline);

 private:
  struct Line {
    const Shell* app = nullptr;
    int64_t unix_seconds = 0;
    std::string message;
  };

  bool has_room_for(size_t lines, size_t bytes) const;
  void queue_dropped_count();
  void run();

  WriteFn m_write;
  Limits m_limits;
  ClockFn m_clock;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Line> m_lines;
  size_t m_queued_bytes = 0;
  uint64_t m_dropped = 0;
  int64_t m_first_dropped_at = 0;
  const Shell* m_dropped_app = nullptr;
  bool m_writing = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace vesk
