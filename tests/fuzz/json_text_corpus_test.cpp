// Replays the fuzz corpus of the JSON text reader: the regression inputs
// that crashed or ended it, and what the fuzzer kept.
#include <gtest/gtest.h>

#include <filesystem>

#include "json_text_check.h"
#include "temp_folder.h"

namespace vesk::testing {
namespace {

TEST(JsonTextCorpus, every_input_holds_the_reader_rules) {
  size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VESK_JSON_TEXT_CORPUS)) {
    ++inputs;
    EXPECT_EQ(json_text_fault(read_file(entry.path())), "") << entry.path().filename();
  }
  EXPECT_GE(inputs, 14u) << "the corpus folder lost its regression inputs";
}

}  // namespace
}  // namespace vesk::testing
