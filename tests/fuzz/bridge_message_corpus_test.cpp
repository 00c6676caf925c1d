// Replays the fuzz corpus of the page bridge's messages: the regression
// inputs that crashed the program, and what the fuzzer kept.
#include <gtest/gtest.h>

#include <filesystem>

#include "bridge_message_check.h"
#include "temp_folder.h"

namespace vesk::testing {
namespace {

TEST(BridgeMessageCorpus, every_input_holds_the_bridge_rules) {
  size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VESK_BRIDGE_MESSAGE_CORPUS)) {
    ++inputs;
    EXPECT_EQ(bridge_message_fault(read_file(entry.path())), "") << entry.path().filename();
  }
  EXPECT_GE(inputs, 6u) << "the corpus folder lost its regression inputs";
}

}  // namespace
}  // namespace vesk::testing
