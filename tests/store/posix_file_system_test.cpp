#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "fake_os_stores.h"
#include "lib/store/store_file.h"
#include "lib/store/store_file_reader.h"
#include "linux/posix_file_system.h"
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
      save_config_store(test.state, R"({"offsetY":-5,"dockEdge":"top"})", credentials, files, {})
          .ok());
  EXPECT_EQ(read_file(test.state.store_path),
            "{\n  \"config\": {\n    \"dockEdge\": \"top\",\n    \"offsetY\": -5\n  }\n}");
  EXPECT_EQ(load_startup_config(test.state.store_path, files, {}).offset_y, -5);
}

struct ReadCase {
  const char* name;
  std::function<void(const std::filesystem::path& path)> make;
  FileReadStatus status;
  const char* bytes_or_error;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class PosixRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PosixRead, reads_regular_files_only_and_never_waits) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  GetParam().make(path);
  PosixFileSystem files;
  FileRead read = files.read_regular_file(path);
  EXPECT_EQ(read.status, GetParam().status);
  EXPECT_EQ(read.status == FileReadStatus::Read ? read.bytes : read.error,
            GetParam().bytes_or_error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PosixRead,
    ::testing::Values(
        ReadCase{"file", [](const auto& p) { write_file(p, "{}"); }, FileReadStatus::Read, "{}"},
        ReadCase{"link to a file",
                 [](const auto& p) {
                   write_file(p.parent_path() / "real.json", "[1]");
                   std::filesystem::create_symlink("real.json", p);
                 },
                 FileReadStatus::Read, "[1]"},
        ReadCase{"nothing", [](const auto&) {}, FileReadStatus::Missing, ""},
        ReadCase{"dangling link",
                 [](const auto& p) { std::filesystem::create_symlink("gone.json", p); },
                 FileReadStatus::Unreadable, kLinkNotToOwnFile.data()},
        ReadCase{"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                 FileReadStatus::Unreadable, "not a regular file"},
        ReadCase{"folder", [](const auto& p) { std::filesystem::create_directory(p); },
                 FileReadStatus::Unreadable, "not a regular file"},
        ReadCase{"link to a fifo",
                 [](const auto& p) {
                   ASSERT_EQ(::mkfifo((p.parent_path() / "fifo").c_str(), 0600), 0);
                   std::filesystem::create_symlink("fifo", p);
                 },
                 FileReadStatus::Unreadable, kLinkNotToOwnFile.data()}),
    [](const ::testing::TestParamInfo<ReadCase>& param_info) {
      std::string name = param_info.param.name;
      for (char& c : name)
        if (c == ' ')
          c = '_';
      return name;
    });

TEST(PosixFileSystem, a_fifo_in_the_store_files_place_does_not_hold_up_the_start) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  PosixFileSystem files;
  std::vector<std::string> lines;
  auto start = std::async(std::launch::async, [&] {
    return load_startup_config(path, files, [&](std::string_view l) { lines.emplace_back(l); });
  });
  if (start.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // A reader that waits for a writer: give it one, so the test can end.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ::close(fd);
    FAIL() << "reading the store file waited on the FIFO";
  }
  EXPECT_EQ(start.get(), StartupConfig{});
  // Not a file of settings, but not damaged either: it stays where it is.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"run_store.json"});
  EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "STORE run_store.json cannot be read (not a regular file), left as it is"});
}

TEST(PosixFileSystem, start_removes_what_interrupted_saves_left_and_nothing_else) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  for (const char* name : {".run_store.json.a1B2c3", ".run_store.json.zzzzzz", "run_store.json",
                           ".run_store.json.a1B2c", ".run_store.json.a1B2c3d", ".other.json.a1B2c3",
                           "run_store.json.bad-1700000000", ".run_store.json.a-B2c3"})
    write_file(folder.path() / name, "{}");
  PosixFileSystem files;
  EXPECT_EQ(load_startup_config(path, files, {}), StartupConfig{});
  EXPECT_EQ(names_in(folder.path()),
            (std::vector<std::string>{".other.json.a1B2c3", ".run_store.json.a-B2c3",
                                      ".run_store.json.a1B2c", ".run_store.json.a1B2c3d",
                                      "run_store.json", "run_store.json.bad-1700000000"}));
}

TEST(PosixFileSystem, a_linked_store_file_is_written_and_kept_aside_through_its_link) {
  TempFolder folder;
  auto dotfiles = folder.path() / "dotfiles";
  auto app = folder.path() / "app";
  std::filesystem::create_directories(dotfiles);
  std::filesystem::create_directories(app);
  auto link = app / "run_store.json";
  std::filesystem::create_symlink("../dotfiles/vesk.json", link);
  StoreTestState test(link);
  FakeCredentialStore credentials;
  PosixFileSystem files;

  // A dangling link is not written through; once the file it leads to is
  // there, saves replace that file.
  ASSERT_FALSE(save_config_store(test.state, R"({"dockEdge":"top"})", credentials, files, {}).ok());
  EXPECT_TRUE(names_in(dotfiles).empty());
  write_file(dotfiles / "vesk.json", "{}");
  ASSERT_TRUE(save_config_store(test.state, R"({"dockEdge":"top"})", credentials, files, {}).ok());
  ASSERT_TRUE(save_config_store(test.state, R"({"dockEdge":"left"})", credentials, files, {}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(dotfiles / "vesk.json"),
            "{\n  \"config\": {\n    \"dockEdge\": \"left\"\n  }\n}");
  EXPECT_EQ(load_startup_config(link, files, {}).dock_edge, "left");
  EXPECT_EQ(names_in(app), std::vector<std::string>{"run_store.json"});

  // A damaged file behind the link is kept beside itself; the link stays.
  write_file(dotfiles / "vesk.json", "{broken");
  EXPECT_EQ(load_startup_config(link, files, {}), StartupConfig{});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  auto kept = names_in(dotfiles);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with("vesk.json.bad-")) << kept[0];
  // The link now leads nowhere: nothing is written through it until the
  // user mends it.
  EXPECT_FALSE(save_config_store(test.state, "{}", credentials, files, {}).ok());
  EXPECT_EQ(names_in(dotfiles), kept);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace vesk
