#include <gtest/gtest.h>

#include "fake_os_stores.h"
#include "posix_file_system.h"
#include "store_file.h"
#include "store_test_state.h"
#include "temp_folder.h"

namespace vesk {
namespace {

using testing::FakeCredentialStore;
using testing::names_in;
using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

TEST(PosixFileSystem, replaces_the_whole_file_and_leaves_no_temporary_file) {
  TempFolder folder;
  PosixFileSystem files;
  auto path = folder.path() / "run_store.json";
  write_file(path, std::string(10000, 'o'));
  ASSERT_TRUE(files.replace_file(path, "{}").ok());
  EXPECT_EQ(read_file(path), "{}");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"run_store.json"});
}

TEST(PosixFileSystem, a_failed_replace_keeps_the_old_file_and_reports_the_os_error) {
  TempFolder folder;
  PosixFileSystem files;
  // A folder in the file's place: the new file is written, the rename fails.
  auto blocked = folder.path() / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  auto renamed = files.replace_file(blocked, "new");
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"blocked"});

  auto no_folder = files.replace_file(folder.path() / "missing" / "run_store.json", "x");
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
}

TEST(PosixFileSystem, folder_below_a_file_cannot_be_created) {
  TempFolder folder;
  PosixFileSystem files;
  write_file(folder.path() / "file", "x");
  ASSERT_TRUE(files.create_folders(folder.path() / "a" / "b").ok());
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "a" / "b"));
  auto failed = files.create_folders(folder.path() / "file" / "sub");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Not a directory (os error 20)");
}

TEST(PosixFileSystem, save_config_store_creates_the_folder_and_writes_the_exact_bytes) {
  TempFolder folder;
  StoreTestState test(folder.path() / "com.vesklumolumo.pet" / "run_store.json");
  FakeCredentialStore credentials;
  PosixFileSystem files;
  ASSERT_TRUE(
      save_config_store(test.state, R"({"offsetY":-5,"dockEdge":"top"})", credentials, files).ok());
  EXPECT_EQ(read_file(test.state.store_path),
            "{\n  \"config\": {\n    \"dockEdge\": \"top\",\n    \"offsetY\": -5\n  }\n}");
  EXPECT_EQ(load_startup_config(test.state.store_path).offset_y, -5);
}

}  // namespace
}  // namespace vesk
