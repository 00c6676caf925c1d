// A store file that is there but cannot be read for a moment (no access, too
// many open files, an input/output error) holds the user's settings: it is
// left as it is, the start goes on with defaults, and no save of that run
// writes over it before its settings have reached the pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_os_stores.h"
#include "lib/store/sign_in_credential.h"
#include "lib/store/store_file.h"
#include "store_test_state.h"

namespace vesk {
namespace {

using testing::case_name;
using testing::FakeCredentialStore;
using testing::FakeFileSystem;
using testing::names_in;
using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

constexpr const char* kSettings =
    R"({"auth":{"runId":"r1"},"config":{"dockEdge":"top","ghostMode":true,"scale":1.2}})";

struct ErrorCase {
  const char* name;
  const char* error;
};

struct PassingReadError : ::testing::TestWithParam<ErrorCase> {
  TempFolder folder;
  StoreTestState test{folder.path() / "run_store.json"};
  FakeCredentialStore credentials;
  FakeFileSystem files;
  std::vector<std::string> lines;
  DiagLogFn log = [this](std::string_view line) { lines.emplace_back(line); };

  PassingReadError() { write_file(test.state.store_path, kSettings); }
};

TEST_P(PassingReadError, keeps_the_file_and_starts_with_defaults) {
  files.read_errors = {GetParam().error};
  StartupRead start = read_startup_config(test.state.store_path, files, log);

  EXPECT_EQ(start.config, StartupConfig{});
  EXPECT_EQ(start.store_read_error, GetParam().error);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"run_store.json"});
  EXPECT_EQ(read_file(test.state.store_path), kSettings);
  EXPECT_EQ(lines, std::vector<std::string>{"STORE run_store.json cannot be read (" +
                                            std::string(GetParam().error) + "), left as it is"});
}

TEST_P(PassingReadError, saves_leave_the_file_until_its_settings_have_reached_the_pages) {
  files.read_errors = {GetParam().error};
  test.state.store_read_error =
      make_cell(read_startup_config(test.state.store_path, files, log).store_read_error);

  // The error has passed, but the pages have not seen the file yet: a save
  // built on defaults must not replace it.
  auto saved = save_config_store(test.state, R"({"dockEdge":"bottom","ghostMode":false})",
                                 credentials, files, log);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), std::string(kStoreKeptPrefix) + GetParam().error);
  EXPECT_EQ(read_file(test.state.store_path), kSettings);
  EXPECT_FALSE(*test.state.switches[Switch::Ghost]->get()) << "the switch itself still acts";

  // The pages read the file: from now on their saves replace it.
  std::string store = load_local_store(test.state, credentials, files);
  EXPECT_NE(store.find(R"("dockEdge":"top")"), std::string::npos) << store;
  ASSERT_TRUE(
      save_config_store(test.state, R"({"dockEdge":"left"})", credentials, files, log).ok());
  EXPECT_EQ(load_startup_config(test.state.store_path, files, log).dock_edge, "left");
  EXPECT_EQ(credentials.blob, R"({"runId":"r1"})") << "the old sign-in record moved, not lost";
}

TEST_P(PassingReadError, at_save_time_leaves_the_file_and_its_sign_in_record) {
  files.read_errors = {GetParam().error};
  auto saved = save_config_store(test.state, R"({"dockEdge":"left"})", credentials, files, log);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), std::string(kStoreKeptPrefix) + GetParam().error);
  EXPECT_EQ(read_file(test.state.store_path), kSettings);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"run_store.json"});
  EXPECT_FALSE(credentials.blob);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, PassingReadError,
    ::testing::Values(ErrorCase{"no access", "Permission denied (os error 13)"},
                      ErrorCase{"too many open files", "Too many open files (os error 24)"},
                      ErrorCase{"too many files in the system",
                                "Too many open files in system (os error 23)"},
                      ErrorCase{"input output error", "Input/output error (os error 5)"}),
    case_name<ErrorCase>);

TEST(StoreReadErrors, a_file_that_went_missing_since_the_start_may_be_saved_afresh) {
  TempFolder folder;
  StoreTestState test{folder.path() / "run_store.json"};
  FakeCredentialStore credentials;
  FakeFileSystem files;
  test.state.store_read_error = make_cell(std::optional<std::string>("Input/output error"));
  EXPECT_EQ(load_local_store(test.state, credentials, files), "{}");
  ASSERT_TRUE(save_config_store(test.state, R"({"dockEdge":"top"})", credentials, files, {}).ok());
  EXPECT_EQ(load_startup_config(test.state.store_path, files, {}).dock_edge, "top");
}

}  // namespace
}  // namespace vesk
