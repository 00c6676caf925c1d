// The store file nests no deeper than the JSON reader reads: a configuration
// that would make it deeper is refused when it is saved, not found
// unreadable at the next start.
#include <gtest/gtest.h>

#include <string>

#include "fake_os_stores.h"
#include "lib/store/sign_in_credential.h"
#include "lib/store/store_file.h"
#include "store_test_state.h"

namespace vesk {
namespace {

using testing::FakeCredentialStore;
using testing::FakeFileSystem;
using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;

// A configuration object whose member "deep" holds `levels` nested lists:
// the configuration nests `levels` + 1 levels, the file one more.
std::string config_nesting(size_t levels) {
  return R"({"dockEdge":"top","ghostMode":true,"deep":)" + std::string(levels, '[') +
         std::string(levels, ']') + "}";
}

struct StoreNesting : ::testing::Test {
  TempFolder folder;
  StoreTestState test{folder.path() / "run_store.json"};
  FakeCredentialStore credentials;
  FakeFileSystem files;
};

TEST_F(StoreNesting, a_file_at_the_reader_limit_is_saved_and_read_at_the_next_start) {
  ASSERT_TRUE(save_config_store(test.state, config_nesting(126), credentials, files, {}).ok());
  StartupConfig next_start = load_startup_config(test.state.store_path, files, {});
  EXPECT_EQ(next_start.dock_edge, "top");
  EXPECT_TRUE(next_start.switches[Switch::Ghost]);
}

TEST_F(StoreNesting,
       a_configuration_that_would_nest_the_file_deeper_is_refused_and_changes_nothing) {
  ASSERT_TRUE(save_config_store(test.state, R"({"dockEdge":"left"})", credentials, files, {}).ok());
  const std::string before = read_file(test.state.store_path);

  auto saved = save_config_store(test.state, config_nesting(127), credentials, files, {});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "recursion limit exceeded at line 1 column 169");
  EXPECT_EQ(read_file(test.state.store_path), before);
  EXPECT_FALSE(*test.state.switches[Switch::Ghost]->get());
  EXPECT_EQ(load_startup_config(test.state.store_path, files, {}).dock_edge, "left");
}

TEST_F(StoreNesting, a_sign_in_record_is_only_put_into_the_reply_where_it_fits) {
  credentials.blob = std::string(127, '[') + std::string(127, ']');
  std::string reply = load_local_store(test.state, credentials, files);
  EXPECT_EQ(reply, R"({"auth":)" + *credentials.blob + "}");

  credentials.blob = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(load_local_store(test.state, credentials, files), "{}");
}

}  // namespace
}  // namespace vesk
