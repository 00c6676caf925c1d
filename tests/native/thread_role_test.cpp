/*
 * Tests thread roles. A ThreadRoleClaim marks the current thread as a role's holder for as long as
 * it lives, and a SerialWorker's thread holds the role it was made with. require_thread ends the
 * process with a message when it is called for a held role on another thread. off_thread tells
 * whether the caller is away from the holder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "lib/base/serial_worker.h"
#include "lib/base/thread_role.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

TEST(ThreadRoleDeathTest, code_for_a_held_role_ends_the_process_on_another_thread) {
  // The threadsafe style runs each death check in a freshly started copy of the test binary, which
  // suits checks that start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  require_thread(ThreadRole::InOrder, "save_config_store");  // nobody holds it: no check
  EXPECT_DEATH(
      {
        SerialWorker files(ThreadRole::InOrder);
        std::promise<void> ran;
        files.post([&] {
          // This call passes because the worker's thread holds InOrder; the call after the wait,
          // on the test thread, is the one that must die.
          require_thread(ThreadRole::InOrder, "save_config_store");
          ran.set_value();
        });
        ran.get_future().wait();
        require_thread(ThreadRole::InOrder, "save_config_store");
      },
      "save_config_store must run on the in-order thread");
  EXPECT_DEATH(
      {
        ThreadRoleClaim main_thread(ThreadRole::Main);
        std::thread([] { require_thread(ThreadRole::Main, "apply_config_flags"); }).join();
      },
      "apply_config_flags must run on the main thread");
}

TEST(ThreadRole, a_role_is_held_only_while_its_claim_lives) {
  std::optional<ThreadRoleClaim> claim(std::in_place, ThreadRole::Main);
  EXPECT_FALSE(off_thread(ThreadRole::Main));
  // While the claim lives, another thread is off the main role.
  EXPECT_TRUE(std::async(std::launch::async, [] { return off_thread(ThreadRole::Main); }).get());
  claim.reset();
  // Once the claim is gone no thread holds the role, so even another thread is not off it.
  EXPECT_FALSE(std::async(std::launch::async, [] { return off_thread(ThreadRole::Main); }).get());
}

}  // namespace
}  // namespace vesk
