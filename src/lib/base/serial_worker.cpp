#include "lib/base/serial_worker.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "lib/base/held_cell_locks.h"

namespace vesk {

SerialWorker::SerialWorker(std::optional<ThreadRole> role)
    : m_role(role), m_thread([this] {
        std::optional<ThreadRoleClaim> claim;
        if (m_role)
          claim.emplace(*m_role);
        run();
      }) {}

SerialWorker::~SerialWorker() {
  debug_require_no_cell_lock("SerialWorker's end");
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_jobs.clear();
  }
  m_changed.notify_all();
  m_thread.join();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    ++m_posted;
  }
  m_changed.notify_all();
}

bool SerialWorker::drain(std::chrono::milliseconds limit) {
  debug_require_no_cell_lock("SerialWorker::drain");
  std::unique_lock lock(m_mutex);
  uint64_t wanted = m_posted;
  return m_changed.wait_for(lock, limit, [&] { return m_done >= wanted; });
}

void SerialWorker::run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
    if (m_stopping)
      return;
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    // A job that throws must not end the program's only worker of its kind.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "background job failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "background job failed\n");
    }
    lock.lock();
    ++m_done;
    m_changed.notify_all();
  }
}

}  // namespace vesk
