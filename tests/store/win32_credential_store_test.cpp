#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h>

#include "fake_os_stores.h"
#include "lib/store/sign_in_credential.h"
#include "store_test_state.h"
#include "win32/win32_credential_store.h"
#include "win32/win32_file_system.h"

namespace vesk {
namespace {

using testing::read_file;
using testing::StoreTestState;
using testing::TempFolder;
using testing::write_file;

struct CredentialFixture : ::testing::Test {
  Win32CredentialStore credentials;
  CredentialFixture() { credentials.remove(); }
  ~CredentialFixture() override { credentials.remove(); }
};

TEST_F(CredentialFixture, writes_the_generic_credential_exactly_as_tabled) {
  const std::string blob = R"({"runId":"r1","runToken":"t1"})";
  ASSERT_TRUE(save_auth_store(blob, credentials).ok());

  PCREDENTIALW record = nullptr;
  ASSERT_TRUE(CredReadW(L"VeskLumoLumo/RunAuth", CRED_TYPE_GENERIC, 0, &record));
  EXPECT_EQ(record->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(record->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_EQ(std::wstring(record->TargetName), L"VeskLumoLumo/RunAuth");
  ASSERT_NE(record->UserName, nullptr);
  EXPECT_EQ(std::wstring(record->UserName), L"VeskLumoLumo/RunAuth");
  EXPECT_EQ(record->Comment == nullptr || record->Comment[0] == L'\0', true);
  EXPECT_EQ(record->AttributeCount, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->CredentialBlob),
                        record->CredentialBlobSize),
            blob);
  CredFree(record);
}

TEST_F(CredentialFixture, reads_back_byte_exact_replaces_and_deletes) {
  EXPECT_EQ(credentials.read(), std::nullopt);
  std::string awkward("{\"n\":\"J\xC3\xBCrgen\"}");
  awkward.push_back('\0');
  awkward += std::string(3000, 'x');  // Wine takes what Windows would refuse
  ASSERT_TRUE(save_auth_store(std::string("first"), credentials).ok());
  ASSERT_TRUE(save_auth_store(awkward, credentials).ok());
  EXPECT_EQ(credentials.read(), awkward);

  ASSERT_TRUE(save_auth_store(std::nullopt, credentials).ok());
  EXPECT_EQ(credentials.read(), std::nullopt);
  ASSERT_TRUE(save_auth_store(std::nullopt, credentials).ok());
}

TEST_F(CredentialFixture, load_local_store_moves_an_old_auth_into_the_credential_manager) {
  TempFolder folder;
  StoreTestState test(folder.path() / "run_store.json");
  Win32FileSystem files;
  write_file(test.state.store_path, R"({"auth":{"runId":"old"},"config":{"muted":false}})");
  EXPECT_EQ(load_local_store(test.state, credentials, files),
            R"({"auth":{"runId":"old"},"config":{"muted":false}})");
  EXPECT_EQ(credentials.read(), R"({"runId":"old"})");
  EXPECT_EQ(read_file(test.state.store_path), "{\n  \"config\": {\n    \"muted\": false\n  }\n}");
}

}  // namespace
}  // namespace vesk
