// The credential store as the commands use it, over a system store that can
// be held from answering, as a hung keyring daemon holds its callers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "fake_os_stores.h"
#include "lib/store/queued_credential_store.h"
#include "lib/store/sign_in_credential.h"
#include "wait_until.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

// A FakeCredentialStore whose calls wait while the test holds it.
class HeldStore : public CredentialStore {
 public:
  std::optional<std::string> read() override {
    wait_while_held();
    std::lock_guard lock(m_mutex);
    ++reads;
    return inner.read();
  }
  Result<void> write(std::string_view text) override {
    wait_while_held();
    std::lock_guard lock(m_mutex);
    return inner.write(text);
  }
  void remove() override {
    wait_while_held();
    std::lock_guard lock(m_mutex);
    inner.remove();
  }
  void hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
  }
  void release() {
    {
      std::lock_guard lock(m_mutex);
      m_held = false;
    }
    m_released.notify_all();
  }
  // What the store received and holds, once it has no call in progress.
  template <class Fn>
  auto inspect(Fn&& fn) {
    std::lock_guard lock(m_mutex);
    return fn(inner);
  }

  testing::FakeCredentialStore inner;
  int reads = 0;

 private:
  void wait_while_held() {
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&] { return !m_held; });
  }
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_held = false;
};

struct QueuedFixture : ::testing::Test {
  HeldStore store;
  std::vector<std::string> log;
  std::mutex log_mutex;
  QueuedCredentialStore queued{store, 400ms, [this](std::string_view line) {
                                 std::lock_guard lock(log_mutex);
                                 log.emplace_back(line);
                               }};
  ~QueuedFixture() override { store.release(); }

  // Waits until the queue has handed everything to the store.
  void settle() {
    store.release();
    testing::wait_until(
        [&] { return queued.read() == store.inspect([](auto& s) { return s.blob; }); });
  }
  std::vector<std::string> log_lines() {
    std::lock_guard lock(log_mutex);
    return log;
  }
};

TEST_F(QueuedFixture, an_answering_store_is_passed_through_errors_included) {
  EXPECT_EQ(queued.read(), std::nullopt);
  ASSERT_TRUE(queued.write(R"({"runId":"r1"})").ok());
  EXPECT_EQ(queued.read(), R"({"runId":"r1"})");
  store.inspect([](auto& s) { s.write_error = "Zugriff verweigert"; });
  auto refused = save_auth_store(std::string("x"), queued);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "CredWriteW fehlgeschlagen: Zugriff verweigert");
  queued.remove();
  EXPECT_EQ(queued.read(), std::nullopt);
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(QueuedFixture, a_store_that_does_not_answer_costs_one_log_line_and_loses_no_change) {
  ASSERT_TRUE(queued.write("old").ok());
  store.hold();

  // The first change reaches the store and hangs there; the later ones wait
  // behind it, and the last wish replaces the one before it.
  auto late = save_auth_store(std::string("first"), queued);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "CredWriteW fehlgeschlagen: " + std::string(kCredentialStoreNoAnswer));
  EXPECT_FALSE(queued.write("second").ok());
  EXPECT_FALSE(queued.write("third").ok());
  // Reads answer at once from what the store will hold.
  EXPECT_EQ(queued.read(), "third");
  EXPECT_EQ(log_lines(), (std::vector<std::string>{std::string(kCredentialStoreLogPrefix) +
                                                   std::string(kCredentialStoreNoAnswer)}));

  settle();
  EXPECT_EQ(store.inspect([](auto& s) { return s.writes; }),
            (std::vector<std::string>{"old", "first", "third"}));
  EXPECT_EQ(store.inspect([](auto& s) { return s.blob; }), "third");
}

TEST_F(QueuedFixture, an_unanswered_read_gives_what_was_known_and_logs_again_after_an_answer) {
  store.inspect([](auto& s) { s.blob = "kept"; });
  EXPECT_EQ(queued.read(), "kept");
  store.hold();
  EXPECT_EQ(queued.read(), "kept");
  EXPECT_EQ(log_lines().size(), 1u);

  settle();
  EXPECT_EQ(queued.read(), "kept");
  store.hold();
  EXPECT_EQ(queued.read(), "kept");
  EXPECT_EQ(log_lines().size(), 2u) << "a new wait after an answer is reported again";
}

}  // namespace
}  // namespace vesk
