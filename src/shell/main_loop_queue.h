// MainLoopQueue: runs work on the GTK main loop from any thread.
//
// GTK and WebKit objects may only be touched on the thread that runs the main
// loop. Other threads (the overlay watcher, update tasks, reply senders, the
// in-order thread, the single-instance listener) hand their work to this
// queue; `call` waits until it has run, `post` does not.
//
//   MainLoopQueue queue;
//   queue.open();                                  // main thread, before the loop
//   bool ran = queue.call([&] { gtk_widget_show(w); });
//   queue.close();                                 // main thread, after the loop
//
// Thread rules: `open` and `close` on the main thread; `call`, `post` and
// `on_main_thread` from any thread. Work queued after `close` never runs:
// `call` then returns false at once, `post` drops it.
//
// Code that touches GTK or WebKit itself states its rule with
// `debug_require_main_thread(queue, "what")`: debug builds end the process
// with a message when another thread gets there.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace vesk {

class MainLoopQueue {
 public:
  MainLoopQueue();
  MainLoopQueue(const MainLoopQueue&) = delete;
  MainLoopQueue& operator=(const MainLoopQueue&) = delete;
  ~MainLoopQueue();

  // Makes the calling thread the main thread and starts accepting work.
  void open();
  // Stops accepting work; waiting callers whose work has not run get false.
  void close();

  bool on_main_thread() const;
  // Whether a main thread was named by `open` (it stays named after `close`)
  // and the calling thread is another one.
  bool off_main_thread() const;

  // Runs `work` on the main thread and waits for it. On the main thread it
  // runs at once. False when the queue is closed (the work did not run).
  bool call(const std::function<void()>& work);
  // Queues `work` for the main thread without waiting.
  void post(std::function<void()> work);

 private:
  struct Job;
  struct Queue;
  void enqueue(std::shared_ptr<Job> job);

  // Shared with the scheduled main-loop source, which may outlive this object.
  std::shared_ptr<Queue> m_queue;
};

// Ends the process with a message naming `what` when called off the main
// thread; nothing on it.
void require_main_thread(const MainLoopQueue& queue, std::string_view what);

#ifdef NDEBUG
inline constexpr bool kCheckMainThread = false;
#else
inline constexpr bool kCheckMainThread = true;
#endif

// `require_main_thread` in debug builds; nothing in release builds.
inline void debug_require_main_thread(const MainLoopQueue& queue, std::string_view what) {
  if constexpr (kCheckMainThread)
    require_main_thread(queue, what);
}

}  // namespace vesk
