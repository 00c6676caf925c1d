// The store file on the real file system when it is not a plain file of this
// user, or cannot be opened for a moment: nothing is renamed, read or written
// through a link that does not lead to a regular file of this user, and a
// passing error leaves the file as it is. Every link points into the test's
// own temporary folder.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_os_stores.h"
#include "lib/store/store_file.h"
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

constexpr const char* kSettings = R"({"config":{"dockEdge":"top"}})";

struct LinkCase {
  const char* name;
  // Makes what the link leads to (`target`, in a folder apart); false when
  // this machine cannot make it.
  std::function<bool(const std::filesystem::path& target)> make;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << c.name;
}

class StoreFileLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(StoreFileLink, that_leads_elsewhere_is_neither_followed_renamed_nor_written) {
  TempFolder folder;
  auto elsewhere = folder.path() / "elsewhere";
  auto app = folder.path() / "app";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(app);
  auto target = elsewhere / "target";
  if (!GetParam().make(target))
    GTEST_SKIP() << "cannot make " << GetParam().name << " here";
  auto link = app / "run_store.json";
  std::filesystem::create_symlink(target, link);
  const auto target_before = std::filesystem::symlink_status(target).type();
  const auto elsewhere_before = names_in(elsewhere);
  PosixFileSystem files;
  std::vector<std::string> lines;
  DiagLogFn log = [&](std::string_view line) { lines.emplace_back(line); };

  StartupRead start = read_startup_config(link, files, log);
  EXPECT_EQ(start.config, StartupConfig{});
  EXPECT_EQ(start.store_read_error, std::string(kLinkNotToOwnFile));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "STORE run_store.json cannot be read (" + std::string(kLinkNotToOwnFile) +
                          "), left as it is");

  // A save in a run that did read it (another start) still writes nothing.
  StoreTestState test(link);
  FakeCredentialStore credentials;
  auto saved = save_config_store(test.state, R"({"dockEdge":"left"})", credentials, files, log);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), std::string(kStoreKeptPrefix) + std::string(kLinkNotToOwnFile));
  auto replaced = files.replace_file(link, "{}");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error(), kLinkNotToOwnFile);

  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::symlink_status(target).type(), target_before);
  EXPECT_EQ(names_in(app), std::vector<std::string>{"run_store.json"});
  EXPECT_EQ(names_in(elsewhere), elsewhere_before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, StoreFileLink,
    ::testing::Values(
        LinkCase{"a_folder",
                 [](const auto& target) {
                   std::filesystem::create_directories(target / "inside");
                   return true;
                 }},
        LinkCase{"a_fifo", [](const auto& target) { return ::mkfifo(target.c_str(), 0600) == 0; }},
        LinkCase{"nothing", [](const auto&) { return true; }},
        LinkCase{"a_link_to_a_folder",
                 [](const auto& target) {
                   std::filesystem::create_directories(target.parent_path() / "folder");
                   std::filesystem::create_directory_symlink("folder", target);
                   return true;
                 }},
        // Needs a user that may hand a file to another one (root in the test
        // machine); skipped elsewhere.
        LinkCase{"another_users_file",
                 [](const auto& target) {
                   write_file(target, kSettings);
                   uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
                   return ::chown(target.c_str(), other, static_cast<gid_t>(-1)) == 0;
                 }}),
    [](const ::testing::TestParamInfo<LinkCase>& param_info) { return param_info.param.name; });

TEST(StoreFileLinkToOwnFile, is_read_and_written_through_and_the_link_stays) {
  TempFolder folder;
  auto target = folder.path() / "dotfiles" / "vesk.json";
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::create_directories(folder.path() / "app");
  write_file(target, kSettings);
  auto link = folder.path() / "app" / "run_store.json";
  std::filesystem::create_symlink("../dotfiles/vesk.json", link);
  PosixFileSystem files;
  StartupRead start = read_startup_config(link, files, {});
  EXPECT_EQ(start.config.dock_edge, "top");
  EXPECT_FALSE(start.store_read_error);
  ASSERT_TRUE(files.replace_file(link, "{}").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(target), "{}");
}

// Lowers the open-file limit so that the next open fails with EMFILE, and
// puts it back when it ends.
class OpenFilesUsedUp {
 public:
  OpenFilesUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit lowered = m_saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~OpenFilesUsedUp() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
  bool lowered() const { return m_lowered; }

 private:
  rlimit m_saved{};
  bool m_lowered = false;
};

TEST(StoreFilePassingError, too_many_open_files_at_start_leaves_the_file_as_it_is) {
  TempFolder folder;
  auto path = folder.path() / "run_store.json";
  write_file(path, kSettings);
  PosixFileSystem files;
  StartupRead start;
  {
    OpenFilesUsedUp used_up;
    ASSERT_TRUE(used_up.lowered());
    start = read_startup_config(path, files, {});
  }
  EXPECT_EQ(start.config, StartupConfig{});
  EXPECT_EQ(start.store_read_error, "Too many open files (os error 24)");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"run_store.json"});
  EXPECT_EQ(read_file(path), kSettings);
  // The next start reads it again.
  EXPECT_EQ(read_startup_config(path, files, {}).config.dock_edge, "top");
}

}  // namespace
}  // namespace vesk
