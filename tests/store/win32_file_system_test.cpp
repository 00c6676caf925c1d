#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "fake_os_stores.h"
#include "store_file.h"
#include "store_test_state.h"
#include "temp_folder.h"
#include "win32_app_data.h"
#include "win32_file_system.h"

namespace vesk {
namespace {

using testing::names_in;
using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

TEST(Win32FileSystem, replaces_the_whole_file_and_leaves_no_temporary_file) {
  TempFolder folder;
  Win32FileSystem files;
  auto path = folder.path() / "run_store.json";
  write_file(path, std::string(10000, 'o'));
  ASSERT_TRUE(files.replace_file(path, "{}").ok());
  EXPECT_EQ(read_file(path), "{}");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"run_store.json"});
}

TEST(Win32FileSystem, a_failed_replace_keeps_what_was_there_and_reports_the_os_error) {
  TempFolder folder;
  Win32FileSystem files;
  auto blocked = folder.path() / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  auto renamed = files.replace_file(blocked, "new");
  ASSERT_FALSE(renamed.ok());
  EXPECT_TRUE(std::regex_match(renamed.error(), std::regex(R"(\S.*\S \(os error [0-9]+\))")))
      << renamed.error();
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"blocked"});
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));

  auto no_folder = files.replace_file(folder.path() / "missing" / "run_store.json", "x");
  ASSERT_FALSE(no_folder.ok());
  EXPECT_TRUE(no_folder.error().ends_with(" (os error 3)")) << no_folder.error();
}

TEST(Win32FileSystem, creates_nested_folders_and_fails_below_a_file) {
  TempFolder folder;
  Win32FileSystem files;
  ASSERT_TRUE(files.create_folders(folder.path() / "a" / "b" / "c").ok());
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "a" / "b" / "c"));
  ASSERT_TRUE(files.create_folders(folder.path() / "a").ok());
  write_file(folder.path() / "file", "x");
  auto failed = files.create_folders(folder.path() / "file" / "sub");
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(std::regex_match(failed.error(), std::regex(R"(\S.*\S \(os error [0-9]+\))")))
      << failed.error();
}

TEST(Win32FileSystem, save_config_store_writes_the_exact_bytes_into_a_new_folder) {
  TempFolder folder;
  StoreTestState test(folder.path() / "com.vesklumolumo.pet" / "run_store.json");
  testing::FakeCredentialStore credentials;
  Win32FileSystem files;
  ASSERT_TRUE(save_config_store(test.state, R"({"offsetY":4294967297})", credentials, files).ok());
  EXPECT_EQ(read_file(test.state.store_path),
            "{\n  \"config\": {\n    \"offsetY\": 4294967297\n  }\n}");
  EXPECT_EQ(load_startup_config(test.state.store_path).offset_y, 1);
}

TEST(Win32AppData, is_the_roaming_folder_joined_with_the_identifier) {
  auto folder = roaming_app_data_dir("com.vesklumolumo.pet");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->filename(), std::filesystem::path("com.vesklumolumo.pet"));
  EXPECT_TRUE(std::filesystem::is_directory(folder->parent_path())) << folder->string();
}

}  // namespace
}  // namespace vesk
