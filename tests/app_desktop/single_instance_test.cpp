// One program per data folder, over real sockets and file locks: a later
// claim in the same process stands for a second start.
#include <gtest/gtest.h>

#include <atomic>

#include "linux/single_instance.h"
#include "temp_folder.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

TEST(SingleInstance, a_second_start_for_the_folder_asks_the_first_to_show_its_hub) {
  TempFolder home;
  auto folder = home.path() / "data" / "com.vesklumolumo.pet";
  auto first = claim_instance(folder, 2s);
  ASSERT_TRUE(first.listener);
  EXPECT_FALSE(first.running_elsewhere);
  std::atomic<int> shown{0};
  first.listener->serve([&] { ++shown; });

  auto second = claim_instance(folder, 2s);
  EXPECT_FALSE(second.listener);
  EXPECT_EQ(second.running_elsewhere, HandOver::HubShown);
  EXPECT_EQ(shown.load(), 1);

  // Another data folder has a program of its own.
  TempFolder other;
  auto elsewhere = claim_instance(other.path(), 2s);
  EXPECT_TRUE(elsewhere.listener);
  EXPECT_FALSE(elsewhere.running_elsewhere);

  // Once the first has ended, the next start is the program again.
  first.listener.reset();
  auto next = claim_instance(folder, 2s);
  EXPECT_TRUE(next.listener);
  EXPECT_FALSE(next.running_elsewhere);
}

TEST(SingleInstance, a_program_that_does_not_answer_is_reported_as_such) {
  TempFolder folder;
  auto first = claim_instance(folder.path(), 2s);
  ASSERT_TRUE(first.listener);  // holds the folder but never serves
  auto second = claim_instance(folder.path(), 300ms);
  EXPECT_FALSE(second.listener);
  EXPECT_EQ(second.running_elsewhere, HandOver::NoAnswer);
}

}  // namespace
}  // namespace vesk
