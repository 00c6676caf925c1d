#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include "credential_store_contract.h"
#include "linux/posix_file_system.h"
#include "linux/secret_service_credential_store.h"

namespace vesk {
namespace {

using testing::CredentialStoreContract;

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

testing::CredentialStoreKind secret_service_kind() {
  return testing::CredentialStoreKind{
      "SecretService",
      [] { return std::make_unique<SecretServiceCredentialStore>(); },
      [] { return std::make_unique<PosixFileSystem>(); },
      items_for_target,
  };
}

INSTANTIATE_TEST_SUITE_P(SecretService, CredentialStoreContract,
                         ::testing::Values(secret_service_kind()),
                         testing::credential_store_kind_name);

}  // namespace
}  // namespace vesk
