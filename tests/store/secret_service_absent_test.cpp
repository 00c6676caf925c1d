#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_os_stores.h"
#include "lib/store/sign_in_credential.h"
#include "lib/store/store_file.h"
#include "linux/posix_file_system.h"
#include "linux/secret_service_credential_store.h"
#include "store_test_state.h"

namespace vesk {
namespace {

using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

// No Secret Service can answer: the session bus address leads nowhere and
// there is no display to start a bus for. Set before this process first
// talks to D-Bus.
struct NoSecretServiceFixture : ::testing::Test {
  TempFolder folder;
  SecretServiceCredentialStore credentials;
  NoSecretServiceFixture() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS",
             ("unix:path=" + (folder.path() / "no-bus").string()).c_str(), 1);
    ::unsetenv("DISPLAY");
  }
};

TEST_F(NoSecretServiceFixture, save_fails_with_the_prefix_and_the_cause) {
  auto saved = save_auth_store(std::string(R"({"runId":"r"})"), credentials);
  ASSERT_FALSE(saved.ok());
  ASSERT_TRUE(saved.error().starts_with("CredWriteW fehlgeschlagen: ")) << saved.error();
  EXPECT_GT(saved.error().size(), std::string_view("CredWriteW fehlgeschlagen: ").size());
  EXPECT_EQ(credentials.read(), std::nullopt);
  ASSERT_TRUE(save_auth_store(std::nullopt, credentials).ok());
}

TEST_F(NoSecretServiceFixture, sign_in_record_stays_in_the_store_file) {
  StoreTestState test(folder.path() / "run_store.json");
  PosixFileSystem files;
  const std::string old_file = R"({"auth":{"runId":"r"},"config":{}})";
  write_file(test.state.store_path, old_file);
  EXPECT_EQ(load_local_store(test.state, credentials, files),
            R"({"auth":{"runId":"r"},"config":{}})");
  EXPECT_EQ(read_file(test.state.store_path), old_file);

  ASSERT_TRUE(save_config_store(test.state, R"({"ghostMode":true})", credentials, files, {}).ok());
  EXPECT_EQ(read_file(test.state.store_path),
            "{\n  \"auth\": {\n    \"runId\": \"r\"\n  },\n  \"config\": {\n    \"ghostMode\": "
            "true\n  }\n}");
}

}  // namespace
}  // namespace vesk
