#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "fake_os_stores.h"
#include "lib/store/store_file.h"
#include "store_test_state.h"
#include "temp_folder.h"
#include "win32/win32_app_data.h"
#include "win32/win32_file_system.h"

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
  ASSERT_TRUE(
      save_config_store(test.state, R"({"offsetY":4294967297})", credentials, files, {}).ok());
  EXPECT_EQ(read_file(test.state.store_path),
            "{\n  \"config\": {\n    \"offsetY\": 4294967297\n  }\n}");
  EXPECT_EQ(load_startup_config(test.state.store_path, files, {}).offset_y, 1);
}

TEST(Win32FileSystem, reads_disk_files_only_and_tells_missing_from_unreadable) {
  TempFolder folder;
  Win32FileSystem files;
  write_file(folder.path() / "run_store.json", "{}");
  std::filesystem::create_directories(folder.path() / "folder.json");
  FileRead file = files.read_regular_file(folder.path() / "run_store.json");
  EXPECT_EQ(file.status, FileReadStatus::Read);
  EXPECT_EQ(file.bytes, "{}");
  EXPECT_EQ(files.read_regular_file(folder.path() / "missing.json").status,
            FileReadStatus::Missing);
  EXPECT_EQ(files.read_regular_file(folder.path() / "no" / "run_store.json").status,
            FileReadStatus::Missing);
  FileRead in_folder = files.read_regular_file(folder.path() / "folder.json");
  EXPECT_EQ(in_folder.status, FileReadStatus::Unreadable);
  EXPECT_TRUE(in_folder.error.ends_with(")")) << in_folder.error;
  EXPECT_EQ(files.read_regular_file(L"NUL").status, FileReadStatus::Unreadable);
}

TEST(Win32FileSystem, start_removes_what_interrupted_saves_left_and_nothing_else) {
  TempFolder folder;
  for (const char* name : {"run_store.json.4242.0.tmp", "run_store.json.7.12.tmp", "run_store.json",
                           "run_store.json.x.1.tmp", "run_store.json.4242.tmp",
                           "other.json.4242.0.tmp", "run_store.json.bad-1700000000"})
    write_file(folder.path() / name, "{}");
  Win32FileSystem files;
  files.remove_stale_temp_files(folder.path() / "run_store.json");
  EXPECT_EQ(names_in(folder.path()),
            (std::vector<std::string>{"other.json.4242.0.tmp", "run_store.json",
                                      "run_store.json.4242.tmp", "run_store.json.bad-1700000000",
                                      "run_store.json.x.1.tmp"}));
}

TEST(Win32AppData, is_the_roaming_folder_joined_with_the_identifier) {
  auto folder = roaming_app_data_dir("com.vesklumolumo.pet");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->filename(), std::filesystem::path("com.vesklumolumo.pet"));
  EXPECT_TRUE(std::filesystem::is_directory(folder->parent_path())) << folder->string();
}

}  // namespace
}  // namespace vesk
