#include "lib/store/diag_log_queue.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "lib/base/held_cell_locks.h"
#include "lib/store/diag_log.h"

namespace vesk {

DiagLogQueue::DiagLogQueue(WriteFn write, Limits limits, ClockFn clock)
    : m_write(std::move(write)),
      m_limits(limits),
      m_clock(clock ? std::move(clock) : ClockFn(unix_seconds_now)),
      m_thread([this] { run(); }) {}

DiagLogQueue::~DiagLogQueue() {
  debug_require_no_cell_lock("DiagLogQueue's end");
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_lines.clear();
  }
  m_changed.notify_all();
  m_thread.join();
}

bool DiagLogQueue::has_room_for(size_t lines, size_t bytes) const {
  return m_lines.size() + lines <= m_limits.lines && m_queued_bytes + bytes <= m_limits.bytes;
}

void DiagLogQueue::queue_dropped_count() {
  std::string notice =
      "LOG " + std::to_string(m_dropped) + " lines dropped: the log could not keep up";
  m_queued_bytes += notice.size();
  m_lines.push_back(Line{m_dropped_app, m_first_dropped_at, std::move(notice)});
  m_dropped = 0;
  m_dropped_app = nullptr;
}

void DiagLogQueue::post(const Shell* app, std::string message) {
  const int64_t now = m_clock();
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping)
      return;
    // The count goes where the dropped lines would have been: before this
    // line, or this line is dropped too.
    constexpr size_t kCountBytes = 64;
    const bool fits = m_dropped > 0 ? has_room_for(2, kCountBytes + message.size())
                                    : has_room_for(1, message.size());
    if (!fits) {
      if (m_dropped++ == 0)
        m_first_dropped_at = now;
      if (!m_dropped_app)
        m_dropped_app = app;
    } else {
      if (m_dropped > 0)
        queue_dropped_count();
      m_queued_bytes += message.size();
      m_lines.push_back(Line{app, now, std::move(message)});
    }
  }
  // Also after a drop: an idle writer then writes the count.
  m_changed.notify_all();
}

bool DiagLogQueue::drain_until(std::chrono::steady_clock::time_point deadline) {
  debug_require_no_cell_lock("DiagLogQueue::drain_until");
  std::unique_lock lock(m_mutex);
  return m_changed.wait_until(lock, deadline,
                              [&] { return m_lines.empty() && !m_writing && m_dropped == 0; });
}

void DiagLogQueue::run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_changed.wait(lock, [&] { return m_stopping || !m_lines.empty() || m_dropped > 0; });
    if (m_stopping)
      return;
    if (m_lines.empty())
      queue_dropped_count();
    Line line = std::move(m_lines.front());
    m_lines.pop_front();
    m_queued_bytes -= line.message.size();
    m_writing = true;
    lock.unlock();
    try {
      m_write(line.app, line.unix_seconds, line.message);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "diagnostic log line failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "diagnostic log line failed\n");
    }
    lock.lock();
    m_writing = false;
    m_changed.notify_all();
  }
}

}  // namespace vesk
