#include <gtest/gtest.h>

#include <windows.h>

#include "file_system_contract.h"
#include "lib/store/store_file_reader.h"
#include "win32/win32_app_data.h"
#include "win32/win32_file_system.h"

namespace vesk {
namespace {

using testing::file_system_kind_name;
using testing::FileSystemContract;
using testing::FileSystemKind;

FileSystemKind win32_kind() {
  return FileSystemKind{
      "Win32",
      [] { return std::make_unique<Win32FileSystem>(); },
      ::testing::_,
      ::testing::EndsWith(" (os error 3)"),
      ::testing::_,
      {"run_store.json.4242.0.tmp", "run_store.json.7.12.tmp"},
      {"run_store.json.x.1.tmp", "run_store.json.4242.tmp", "other.json.4242.0.tmp"},
  };
}

INSTANTIATE_TEST_SUITE_P(Win32, FileSystemContract, ::testing::Values(win32_kind()),
                         file_system_kind_name);

TEST(Win32FileSystem, a_device_name_is_unreadable) {
  Win32FileSystem files;
  EXPECT_EQ(files.read_regular_file(L"NUL", kStoreFileMaxBytes).status, FileReadStatus::Unreadable);
}

TEST(Win32AppData, is_the_roaming_folder_joined_with_the_identifier) {
  auto folder = roaming_app_data_dir("com.vesklumolumo.pet");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->filename(), std::filesystem::path("com.vesklumolumo.pet"));
  EXPECT_TRUE(std::filesystem::is_directory(folder->parent_path())) << folder->string();
}

}  // namespace
}  // namespace vesk
