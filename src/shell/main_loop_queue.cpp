#include "main_loop_queue.h"

#include <glib.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "lib/base/held_cell_locks.h"

namespace vesk {

// One piece of work and, for `call`, the flag its waiter sleeps on.
struct MainLoopQueue::Job {
  std::function<void()> work;
  std::mutex mutex;
  std::condition_variable done_cv;
  bool finished = false;
  bool ran = false;

  void finish(bool did_run) {
    std::lock_guard lock(mutex);
    finished = true;
    ran = did_run;
    done_cv.notify_all();
  }
};

struct MainLoopQueue::Queue {
  std::mutex mutex;
  std::thread::id main_thread;
  bool open = false;
  bool drain_scheduled = false;
  std::deque<std::shared_ptr<Job>> jobs;

  void drain() {
    std::deque<std::shared_ptr<Job>> taken;
    {
      std::lock_guard lock(mutex);
      drain_scheduled = false;
      taken.swap(jobs);
    }
    for (auto& job : taken) {
      try {
        job->work();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "main loop: queued work failed: %s\n", e.what());
      }
      job->finish(true);
    }
  }
};

MainLoopQueue::MainLoopQueue() : m_queue(std::make_shared<Queue>()) {}

MainLoopQueue::~MainLoopQueue() {
  close();
}

void MainLoopQueue::open() {
  std::lock_guard lock(m_queue->mutex);
  m_queue->main_thread = std::this_thread::get_id();
  m_queue->open = true;
}

void MainLoopQueue::close() {
  std::deque<std::shared_ptr<Job>> dropped;
  {
    std::lock_guard lock(m_queue->mutex);
    m_queue->open = false;
    dropped.swap(m_queue->jobs);
  }
  for (auto& job : dropped)
    job->finish(false);
}

bool MainLoopQueue::on_main_thread() const {
  std::lock_guard lock(m_queue->mutex);
  return m_queue->open && m_queue->main_thread == std::this_thread::get_id();
}

bool MainLoopQueue::off_main_thread() const {
  std::lock_guard lock(m_queue->mutex);
  return m_queue->main_thread != std::thread::id{} &&
         m_queue->main_thread != std::this_thread::get_id();
}

void require_main_thread(const MainLoopQueue& queue, std::string_view what) {
  if (!queue.off_main_thread())
    return;
  std::fprintf(stderr, "%.*s must run on the main thread\n", static_cast<int>(what.size()),
               what.data());
  std::abort();
}

bool MainLoopQueue::call(const std::function<void()>& work) {
  if (on_main_thread()) {
    work();
    return true;
  }
  // The main loop may need the very cell this thread holds.
  debug_require_no_cell_lock("a call handed to the main loop");
  auto job = std::make_shared<Job>();
  job->work = work;
  enqueue(job);
  std::unique_lock lock(job->mutex);
  job->done_cv.wait(lock, [&] { return job->finished; });
  return job->ran;
}

void MainLoopQueue::post(std::function<void()> work) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  enqueue(std::move(job));
}

void MainLoopQueue::enqueue(std::shared_ptr<Job> job) {
  bool schedule = false;
  {
    std::lock_guard lock(m_queue->mutex);
    if (!m_queue->open) {
      job->finish(false);
      return;
    }
    m_queue->jobs.push_back(std::move(job));
    schedule = !m_queue->drain_scheduled;
    m_queue->drain_scheduled = true;
  }
  if (!schedule)
    return;
  // An idle source rather than g_main_context_invoke: that one runs the work
  // at once on whichever thread may acquire the context, which is any thread
  // while the loop is not running.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<Queue>*>(data))->drain();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Queue>(m_queue),
      [](gpointer data) { delete static_cast<std::shared_ptr<Queue>*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace vesk
