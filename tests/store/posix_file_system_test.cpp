#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "fake_os_stores.h"
#include "file_system_contract.h"
#include "lib/store/store_file.h"
#include "lib/store/store_file_reader.h"
#include "linux/posix_file_system.h"
#include "store_test_state.h"
#include "temp_folder.h"

namespace vesk {
namespace {

using testing::FakeCredentialStore;
using testing::file_system_kind_name;
using testing::FileSystemContract;
using testing::FileSystemKind;
using testing::names_in;
using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

FileSystemKind posix_kind() {
  return FileSystemKind{
      "Posix",
      [] { return std::make_unique<PosixFileSystem>(); },
      ::testing::Eq("Is a directory (os error 21)"),
      ::testing::Eq("No such file or directory (os error 2)"),
      ::testing::Eq("Not a directory (os error 20)"),
      {".run_store.json.a1B2c3", ".run_store.json.zzzzzz"},
      {".run_store.json.a1B2c", ".run_store.json.a1B2c3d", ".other.json.a1B2c3",
       ".run_store.json.a-B2c3"},
  };
}

INSTANTIATE_TEST_SUITE_P(Posix, FileSystemContract, ::testing::Values(posix_kind()),
                         file_system_kind_name);

// What only a POSIX system has in a file's place: links, FIFOs, devices.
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

TEST_P(PosixRead, follows_links_and_reads_regular_files_only_without_waiting) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  GetParam().make(path);
  PosixFileSystem files;
  FileRead read = files.read_regular_file(path, kStoreFileMaxBytes);
  EXPECT_EQ(read.status, GetParam().status);
  EXPECT_EQ(read.status == FileReadStatus::Read ? read.bytes : read.error,
            GetParam().bytes_or_error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PosixRead,
    ::testing::Values(
        ReadCase{"link to a file",
                 [](const auto& p) {
                   write_file(p.parent_path() / "real.json", "[1]");
                   std::filesystem::create_symlink("real.json", p);
                 },
                 FileReadStatus::Read, "[1]"},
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
  if (start.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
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

// What a file gives past its size when it grows between the look at its
// size and the read, given here by a pipe, whose size says nothing.
TEST(PosixFileSystem, a_read_stops_one_byte_past_the_bound_whatever_the_size_said) {
  int more[2];
  ASSERT_EQ(::pipe(more), 0);
  const std::string bytes(1001, 'x');
  ASSERT_EQ(::write(more[1], bytes.data(), bytes.size()), 1001);
  // The writing end stays open: a reader that wanted everything would wait.
  auto read = std::async(std::launch::async, [&] { return read_at_most(more[0], 1000); });
  if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ::close(more[1]);
    FAIL() << "the read went on past the bound";
  }
  FileRead past = read.get();
  EXPECT_EQ(past.status, FileReadStatus::TooLarge);
  EXPECT_EQ(past.error, "more than 1000 bytes");
  EXPECT_TRUE(past.bytes.empty());
  ::close(more[0]);
  ::close(more[1]);

  int exact[2];
  ASSERT_EQ(::pipe(exact), 0);
  ASSERT_EQ(::write(exact[1], bytes.data(), 1000), 1000);
  ::close(exact[1]);
  FileRead at = read_at_most(exact[0], 1000);
  ::close(exact[0]);
  EXPECT_EQ(at.status, FileReadStatus::Read);
  EXPECT_EQ(at.bytes, bytes.substr(0, 1000));
}

// A store file far larger than any the program writes (here 200 MB, but
// for a few bytes of settings all holes) holds up no start: it counts as
// damaged, is kept aside and logged, and the start goes on with defaults.
TEST(PosixFileSystem, a_huge_store_file_is_kept_aside_and_the_start_gets_defaults) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  write_file(path, R"({"config":{"dockEdge":"top"}})");
  constexpr uintmax_t kHugeBytes = 200u * 1000 * 1000;
  std::filesystem::resize_file(path, kHugeBytes);
  PosixFileSystem files;
  std::vector<std::string> lines;
  StartupRead start =
      read_startup_config(path, files, [&](std::string_view l) { lines.emplace_back(l); });

  EXPECT_EQ(start.config, StartupConfig{});
  EXPECT_EQ(start.store_read_error, std::nullopt) << "damaged, not a passing error";
  auto names = names_in(folder.path());
  ASSERT_EQ(names.size(), 1u);
  ASSERT_TRUE(names[0].starts_with("run_store.json.bad-")) << names[0];
  EXPECT_EQ(std::filesystem::file_size(folder.path() / names[0]), kHugeBytes);
  EXPECT_EQ(lines, std::vector<std::string>{"STORE run_store.json cannot be read (more than "
                                            "1048576 bytes), kept as " +
                                            names[0]});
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
