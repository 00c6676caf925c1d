// What the store file needs of the disk, asked of each platform's FileSystem.
#include "file_system_contract.h"

#include "fake_os_stores.h"
#include "lib/store/store_file.h"
#include "lib/store/store_file_reader.h"
#include "store_test_state.h"
#include "temp_folder.h"

namespace vesk::testing {
namespace {

using ::testing::AllOf;

TEST_P(FileSystemContract, replaces_the_whole_file_and_leaves_no_temporary_file) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  write_file(path, std::string(10000, 'o'));
  ASSERT_TRUE(files->replace_file(path, "{}").ok());
  EXPECT_EQ(read_file(path), "{}");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"run_store.json"});
}

TEST_P(FileSystemContract, a_failed_replace_keeps_what_was_there_and_reports_the_os_error) {
  TempFolder folder;
  // A folder in the file's place: the new file is written, the rename fails.
  auto blocked = folder.path() / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  auto renamed = files->replace_file(blocked, "new");
  ASSERT_FALSE(renamed.ok());
  EXPECT_THAT(renamed.error(), AllOf(os_error_text(), GetParam().folder_in_the_files_place));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"blocked"});
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));

  auto no_folder = files->replace_file(folder.path() / "missing" / "run_store.json", "x");
  ASSERT_FALSE(no_folder.ok());
  EXPECT_THAT(no_folder.error(), AllOf(os_error_text(), GetParam().missing_folder));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"blocked"});
}

TEST_P(FileSystemContract, creates_nested_folders_and_fails_below_a_file) {
  TempFolder folder;
  ASSERT_TRUE(files->create_folders(folder.path() / "a" / "b" / "c").ok());
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "a" / "b" / "c"));
  ASSERT_TRUE(files->create_folders(folder.path() / "a").ok()) << "an existing folder is fine";
  write_file(folder.path() / "file", "x");
  auto failed = files->create_folders(folder.path() / "file" / "sub");
  ASSERT_FALSE(failed.ok());
  EXPECT_THAT(failed.error(), AllOf(os_error_text(), GetParam().file_in_the_folders_place));
}

TEST_P(FileSystemContract, a_saved_config_lands_as_exact_bytes_in_a_new_folder) {
  TempFolder folder;
  StoreTestState test(folder.path() / "com.vesklumolumo.pet" / "run_store.json");
  FakeCredentialStore credentials;
  ASSERT_TRUE(save_config_store(test.state, R"({"offsetY":4294967297,"dockEdge":"top"})",
                                credentials, *files, {})
                  .ok());
  EXPECT_EQ(read_file(test.state.store_path),
            "{\n  \"config\": {\n    \"dockEdge\": \"top\",\n    \"offsetY\": 4294967297\n  }\n}");
  StartupConfig read_back = load_startup_config(test.state.store_path, *files, {});
  EXPECT_EQ(read_back.dock_edge, "top");
  EXPECT_EQ(read_back.offset_y, 1);
}

TEST_P(FileSystemContract, reads_files_whole_and_tells_missing_from_unreadable) {
  TempFolder folder;
  write_file(folder.path() / "run_store.json", std::string("{\"a\":\0}", 7));
  std::filesystem::create_directories(folder.path() / "folder.json");

  FileRead file = files->read_regular_file(folder.path() / "run_store.json", kStoreFileMaxBytes);
  EXPECT_EQ(file.status, FileReadStatus::Read);
  EXPECT_EQ(file.bytes, std::string("{\"a\":\0}", 7));
  EXPECT_EQ(files->read_regular_file(folder.path() / "missing.json", kStoreFileMaxBytes).status,
            FileReadStatus::Missing);
  EXPECT_EQ(
      files->read_regular_file(folder.path() / "no" / "run_store.json", kStoreFileMaxBytes).status,
      FileReadStatus::Missing);
  FileRead in_folder = files->read_regular_file(folder.path() / "folder.json", kStoreFileMaxBytes);
  EXPECT_EQ(in_folder.status, FileReadStatus::Unreadable);
  EXPECT_FALSE(in_folder.error.empty());
}

TEST_P(FileSystemContract, a_file_larger_than_the_reader_takes_is_too_large) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  write_file(path, std::string(1000, 'x'));
  FileRead at_the_bound = files->read_regular_file(path, 1000);
  EXPECT_EQ(at_the_bound.status, FileReadStatus::Read);
  EXPECT_EQ(at_the_bound.bytes.size(), 1000u);
  FileRead past_it = files->read_regular_file(path, 999);
  EXPECT_EQ(past_it.status, FileReadStatus::TooLarge);
  EXPECT_EQ(past_it.error, "more than 999 bytes");
  EXPECT_TRUE(past_it.bytes.empty());
}

TEST_P(FileSystemContract, the_start_removes_what_interrupted_saves_left_and_nothing_else) {
  TempFolder folder;
  std::vector<std::string> kept = GetParam().look_alikes;
  kept.push_back("run_store.json");
  kept.push_back("run_store.json.bad-1700000000");
  for (const auto& name : kept)
    write_file(folder.path() / name, "{}");
  for (const auto& name : GetParam().left_by_interrupted_saves)
    write_file(folder.path() / name, "{}");
  EXPECT_EQ(load_startup_config(folder.path() / "run_store.json", *files, {}), StartupConfig{});
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(folder.path()), kept);
}

}  // namespace
}  // namespace vesk::testing
