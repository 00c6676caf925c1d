// MainLoopQueue: runs work on the GTK main loop from any thread.
//
// GTK and WebKit objects may only be touched on the thread that runs the main
// loop. Other threads (the overlay watcher, update tasks, reply senders) hand
// their work to this queue; `call` waits until it has run, `post` does not.
//
//   MainLoopQueue queue;
//   queue.open();                                  // main thread, before the loop
//   bool ran = queue.call([&] { gtk_widget_show(w); });
//   queue.close();                                 // main thread, after the loop
//
// Thread rules: `open` and `close` on the main thread; `call`, `post` and
// `on_main_thread` from any thread. Work queued after `close` never runs:
// `call` then returns false at once, `post` drops it.
#pragma once

#include <functional>
#include <memory>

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

}  // namespace vesk
