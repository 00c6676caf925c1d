// The FileSystem contract (lib/store/file_system.h), one set of cases run
// against each platform's implementation. A platform's test file describes
// its implementation and instantiates the cases:
//
//   INSTANTIATE_TEST_SUITE_P(Posix, FileSystemContract, ::testing::Values(posix_kind()),
//                            file_system_kind_name);
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/runtime/file_system.h"

namespace vesk::testing {

struct FileSystemKind {
  std::string name;
  std::function<std::unique_ptr<FileSystem>()> make;
  // The system's error text where a folder stands in the file's place, where
  // the file's folder is missing, and where a file stands in a folder's place.
  ::testing::Matcher<const std::string&> folder_in_the_files_place;
  ::testing::Matcher<const std::string&> missing_folder;
  ::testing::Matcher<const std::string&> file_in_the_folders_place;
  // Names beside "run_store.json" that interrupted saves leave (removed at
  // the start), and names that only look alike (kept).
  std::vector<std::string> left_by_interrupted_saves;
  std::vector<std::string> look_alikes;
};

class FileSystemContract : public ::testing::TestWithParam<FileSystemKind> {
 protected:
  std::unique_ptr<FileSystem> files = GetParam().make();
};

inline std::string file_system_kind_name(const ::testing::TestParamInfo<FileSystemKind>& info) {
  return info.param.name;
}

// "<message> (os error <code>)", the form of every error the interface gives.
inline ::testing::Matcher<const std::string&> os_error_text() {
  return ::testing::Truly([](const std::string& text) {
    auto open = text.rfind(" (os error ");
    return open != std::string::npos && open > 0 && text.back() == ')' &&
           text.find_first_not_of("0123456789", open + 11) == text.size() - 1 &&
           text.size() > open + 12;
  });
}

}  // namespace vesk::testing
