#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include "fake_os_stores.h"
#include "lib/store/sign_in_credential.h"
#include "linux/posix_file_system.h"
#include "linux/secret_service_credential_store.h"
#include "store_test_state.h"

namespace vesk {
namespace {

using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

// Counts the Secret Service items that carry the target, through libsecret
// directly, so the test does not trust the store it checks.
int items_for_target() {
  const SecretSchema* schema = secret_schema_new("com.vesklumolumo.pet.RunAuth", SECRET_SCHEMA_NONE,
                                                 "target", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"),
                      const_cast<char*>("VeskLumoLumo/RunAuth"));
  GError* error = nullptr;
  GList* items = secret_service_search_sync(
      nullptr, schema, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error);
  g_hash_table_unref(attributes);
  if (error != nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return -1;
  }
  int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

// One test body: the cases share the one keyring item, and ctest runs
// separate tests in parallel.
void one_item_holds_the_exact_bytes_and_a_rewrite_replaces_it(
    SecretServiceCredentialStore& credentials) {
  EXPECT_EQ(credentials.read(), std::nullopt);
  ASSERT_TRUE(save_auth_store(std::string(R"({"runId":"r1","runToken":"t1"})"), credentials).ok());
  EXPECT_EQ(credentials.read(), R"({"runId":"r1","runToken":"t1"})");

  std::string awkward("{\"n\":\"J\xC3\xBCrgen\",\"z\":\"\\u0000\"}\n");
  awkward.push_back('\0');
  awkward += std::string(3000, 'x');
  ASSERT_TRUE(save_auth_store(awkward, credentials).ok());
  EXPECT_EQ(credentials.read(), awkward);
  EXPECT_EQ(items_for_target(), 1);

  ASSERT_TRUE(save_auth_store(std::nullopt, credentials).ok());
  EXPECT_EQ(credentials.read(), std::nullopt);
  EXPECT_EQ(items_for_target(), 0);
  ASSERT_TRUE(save_auth_store(std::nullopt, credentials).ok());
}

void load_local_store_moves_an_old_auth_into_the_keyring(
    SecretServiceCredentialStore& credentials) {
  TempFolder folder;
  StoreTestState test(folder.path() / "run_store.json");
  PosixFileSystem files;
  write_file(test.state.store_path, R"({"config":{"muted":false},"auth":{"runId":"old"}})");

  EXPECT_EQ(load_local_store(test.state, credentials, files),
            R"({"auth":{"runId":"old"},"config":{"muted":false}})");
  EXPECT_EQ(credentials.read(), R"({"runId":"old"})");
  EXPECT_EQ(read_file(test.state.store_path), "{\n  \"config\": {\n    \"muted\": false\n  }\n}");
}

TEST(SecretServiceCredentialStore, keeps_one_item_for_the_target_in_the_real_keyring) {
  SecretServiceCredentialStore credentials;
  credentials.remove();
  one_item_holds_the_exact_bytes_and_a_rewrite_replaces_it(credentials);
  load_local_store_moves_an_old_auth_into_the_keyring(credentials);
  credentials.remove();
}

}  // namespace
}  // namespace vesk
