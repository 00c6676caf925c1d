#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h>

#include "credential_store_contract.h"
#include "lib/store/sign_in_credential.h"
#include "win32/win32_credential_store.h"
#include "win32/win32_file_system.h"

namespace vesk {
namespace {

using testing::CredentialStoreContract;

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

// The entries under the target, as the credential manager lists them.
int credentials_for_target() {
  DWORD count = 0;
  PCREDENTIALW* found = nullptr;
  if (!CredEnumerateW(L"VeskLumoLumo/RunAuth", 0, &count, &found))
    return 0;
  CredFree(found);
  return static_cast<int>(count);
}

testing::CredentialStoreKind credential_manager_kind() {
  return testing::CredentialStoreKind{
      "CredentialManager",
      [] { return std::make_unique<Win32CredentialStore>(); },
      [] { return std::make_unique<Win32FileSystem>(); },
      credentials_for_target,
  };
}

INSTANTIATE_TEST_SUITE_P(CredentialManager, CredentialStoreContract,
                         ::testing::Values(credential_manager_kind()),
                         testing::credential_store_kind_name);

}  // namespace
}  // namespace vesk
