// The CredentialStore contract (lib/store/credential_store.h), one set of
// cases run against each platform's implementation and the system's real
// store. A platform's test file describes its implementation and
// instantiates the cases:
//
//   INSTANTIATE_TEST_SUITE_P(SecretService, CredentialStoreContract,
//                            ::testing::Values(secret_service_kind()), credential_store_kind_name);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/runtime/credential_store.h"
#include "lib/runtime/file_system.h"

namespace vesk::testing {

struct CredentialStoreKind {
  std::string name;
  std::function<std::unique_ptr<CredentialStore>()> make;
  // The platform's file system, for the store file beside the credential.
  std::function<std::unique_ptr<FileSystem>()> make_files;
  // How many entries the system keeps under the target, asked through its own
  // interface rather than the store under test.
  std::function<int()> entries_for_target;
};

class CredentialStoreContract : public ::testing::TestWithParam<CredentialStoreKind> {
 protected:
  CredentialStoreContract() { credentials->remove(); }
  ~CredentialStoreContract() override { credentials->remove(); }

  std::unique_ptr<CredentialStore> credentials = GetParam().make();
};

inline std::string credential_store_kind_name(
    const ::testing::TestParamInfo<CredentialStoreKind>& info) {
  return info.param.name;
}

}  // namespace vesk::testing
