// The sign-in record in each platform's real credential store.
#include "credential_store_contract.h"

#include "lib/store/sign_in_credential.h"
#include "store_test_state.h"
#include "temp_folder.h"

namespace vesk::testing {
namespace {

TEST_P(CredentialStoreContract, keeps_one_entry_with_the_exact_bytes_that_a_rewrite_replaces) {
  EXPECT_EQ(credentials->read(), std::nullopt);
  ASSERT_TRUE(save_auth_store(std::string(R"({"runId":"r1","runToken":"t1"})"), *credentials).ok());
  EXPECT_EQ(credentials->read(), R"({"runId":"r1","runToken":"t1"})");
  EXPECT_EQ(GetParam().entries_for_target(), 1);

  std::string awkward("{\"n\":\"J\xC3\xBCrgen\",\"z\":\"\\u0000\"}\n");
  awkward.push_back('\0');
  awkward += std::string(3000, 'x');
  ASSERT_TRUE(save_auth_store(awkward, *credentials).ok());
  EXPECT_EQ(credentials->read(), awkward);
  EXPECT_EQ(GetParam().entries_for_target(), 1);
}

TEST_P(CredentialStoreContract, removing_deletes_the_entry_and_a_missing_one_is_no_error) {
  ASSERT_TRUE(save_auth_store(std::string("first"), *credentials).ok());
  ASSERT_TRUE(save_auth_store(std::nullopt, *credentials).ok());
  EXPECT_EQ(credentials->read(), std::nullopt);
  EXPECT_EQ(GetParam().entries_for_target(), 0);
  EXPECT_TRUE(save_auth_store(std::nullopt, *credentials).ok());
}

TEST_P(CredentialStoreContract, loading_the_store_moves_an_old_sign_in_record_into_it) {
  TempFolder folder;
  StoreTestState test(folder.path() / "run_store.json");
  auto files = GetParam().make_files();
  write_file(test.state.store_path, R"({"config":{"muted":false},"auth":{"runId":"old"}})");

  EXPECT_EQ(load_local_store(test.state, *credentials, *files),
            R"({"auth":{"runId":"old"},"config":{"muted":false}})");
  EXPECT_EQ(credentials->read(), R"({"runId":"old"})");
  EXPECT_EQ(GetParam().entries_for_target(), 1);
  EXPECT_EQ(read_file(test.state.store_path), "{\n  \"config\": {\n    \"muted\": false\n  }\n}");
}

}  // namespace
}  // namespace vesk::testing
