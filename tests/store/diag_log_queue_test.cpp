// The diagnostic log's writer thread with a writer the test holds up, as a
// log share that hangs does: callers never wait, lines keep the time they
// were handed over, the waiting lines are bounded and what was dropped is
// counted in the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "lib/store/diag_log_queue.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

struct Written {
  const Shell* app;
  int64_t seconds;
  std::string message;
  bool operator==(const Written&) const = default;
};

void PrintTo(const Written& w, std::ostream* out) {
  *out << "[" << w.seconds << "] " << w.message;
}

// A writer that records each line; while held it stops at each line until
// the test lets it through.
class HeldWriter {
 public:
  void hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
  }
  void release() {
    {
      std::lock_guard lock(m_mutex);
      m_held = false;
    }
    m_changed.notify_all();
  }
  // Waits (generously) until the writer stops at a line, the `lines`-th
  // written since the start counting from 1.
  bool wait_until_stopped_at(size_t lines) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 30s, [&] { return m_stopped_at == lines; });
  }
  // Lets the line the writer stopped at through.
  void let_one_through() {
    {
      std::lock_guard lock(m_mutex);
      ++m_passes;
    }
    m_changed.notify_all();
  }
  std::vector<Written> written() {
    std::lock_guard lock(m_mutex);
    return m_written;
  }
  void write(const Shell* app, int64_t seconds, std::string_view message) {
    std::unique_lock lock(m_mutex);
    if (m_held) {
      m_stopped_at = m_written.size() + 1;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return !m_held || m_passes > 0; });
      if (m_passes > 0)
        --m_passes;
    }
    m_written.push_back(Written{app, seconds, std::string(message)});
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  size_t m_stopped_at = 0;
  int m_passes = 0;
  std::vector<Written> m_written;
};

struct DiagLogQueueFixture : ::testing::Test {
  testing::FakeShell app;
  HeldWriter writer;
  std::atomic<int64_t> now{1000};

  DiagLogQueue::ClockFn clock() {
    return [this] { return now.load(); };
  }
  DiagLogQueue::WriteFn write() {
    return [this](const Shell* a, int64_t s, std::string_view m) { writer.write(a, s, m); };
  }
  static auto soon() { return std::chrono::steady_clock::now() + 30s; }
};

TEST_F(DiagLogQueueFixture, lines_keep_the_time_they_were_handed_over_and_their_order) {
  DiagLogQueue log(write(), {}, clock());
  writer.hold();
  log.post(&app, "first");
  ASSERT_TRUE(writer.wait_until_stopped_at(1));
  now = 1005;
  log.post(nullptr, "second");
  now = 1100;  // the writer gets to them only now
  writer.release();
  ASSERT_TRUE(log.drain_until(soon()));
  EXPECT_EQ(writer.written(),
            (std::vector<Written>{{&app, 1000, "first"}, {nullptr, 1005, "second"}}));
}

TEST_F(DiagLogQueueFixture, while_the_writer_hangs_the_queue_is_bounded_and_the_drops_counted) {
  DiagLogQueue log(write(), {3, 1 << 20}, clock());
  writer.hold();
  log.post(&app, "stuck");
  ASSERT_TRUE(writer.wait_until_stopped_at(1));
  for (int i = 0; i < 3; ++i)
    log.post(&app, "queued " + std::to_string(i));
  now = 1010;
  for (int i = 0; i < 1000; ++i)  // none of these waits for the writer
    log.post(&app, "dropped " + std::to_string(i));
  EXPECT_FALSE(log.drain_until(std::chrono::steady_clock::now() + 50ms))
      << "the writer still hangs";

  writer.release();
  ASSERT_TRUE(log.drain_until(soon()));
  now = 1020;
  log.post(&app, "after");
  ASSERT_TRUE(log.drain_until(soon()));
  EXPECT_EQ(writer.written(),
            (std::vector<Written>{{&app, 1000, "stuck"},
                                  {&app, 1000, "queued 0"},
                                  {&app, 1000, "queued 1"},
                                  {&app, 1000, "queued 2"},
                                  {&app, 1010, "LOG 1000 lines dropped: the log could not keep up"},
                                  {&app, 1020, "after"}}));
}

TEST_F(DiagLogQueueFixture, the_count_comes_before_the_next_line_that_finds_room) {
  DiagLogQueue log(write(), {3, 1 << 20}, clock());
  writer.hold();
  log.post(&app, "stuck");
  ASSERT_TRUE(writer.wait_until_stopped_at(1));
  for (const char* line : {"a", "b", "c", "x"})  // x: no room
    log.post(&app, line);
  writer.let_one_through();  // "stuck" written; stops at "a", b and c wait
  ASSERT_TRUE(writer.wait_until_stopped_at(2));
  log.post(&app, "y");       // one place free: the count and y need two
  writer.let_one_through();  // "a" written; stops at "b", c waits
  ASSERT_TRUE(writer.wait_until_stopped_at(3));
  log.post(&app, "d");  // two places free
  writer.release();
  ASSERT_TRUE(log.drain_until(soon()));
  std::vector<std::string> messages;
  for (const auto& w : writer.written())
    messages.push_back(w.message);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"stuck", "a", "b", "c",
                                      "LOG 2 lines dropped: the log could not keep up", "d"}));
}

TEST_F(DiagLogQueueFixture, a_line_larger_than_the_byte_bound_is_dropped_and_counted) {
  DiagLogQueue log(write(), {100, 1000}, clock());
  log.post(&app, std::string(5000, 'x'));
  log.post(&app, "small");
  ASSERT_TRUE(log.drain_until(soon()));
  auto written = writer.written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].message, "LOG 1 lines dropped: the log could not keep up");
  EXPECT_EQ(written[1].message, "small");
}

}  // namespace
}  // namespace vesk
