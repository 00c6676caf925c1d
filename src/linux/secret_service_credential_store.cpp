#include "secret_service_credential_store.h"

#include <libsecret/secret.h>

#include <string>

namespace vesk {
namespace {

constexpr const char* kSchemaName = "com.vesklumolumo.pet.RunAuth";
constexpr const char* kTargetAttribute = "target";
constexpr const char* kContentType = "text/plain";

const SecretSchema* run_auth_schema() {
  static const SecretSchema* schema = secret_schema_new(
      kSchemaName, SECRET_SCHEMA_NONE, kTargetAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return schema;
}

const std::string& target() {
  static const std::string text(kRunAuthTarget);
  return text;
}

std::string take_error_text(GError* error) {
  std::string text = error != nullptr && error->message != nullptr
                         ? error->message
                         : "Secret Service did not answer";
  if (error != nullptr)
    g_error_free(error);
  return text;
}

}  // namespace

std::optional<std::string> SecretServiceCredentialStore::read() {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(
      run_auth_schema(), nullptr, &error, kTargetAttribute, target().c_str(), nullptr);
  if (error != nullptr)
    g_error_free(error);
  if (value == nullptr)
    return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string blob(bytes, length);
  secret_value_unref(value);
  return blob;
}

Result<void> SecretServiceCredentialStore::write(std::string_view blob) {
  std::string bytes(blob);
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), kContentType);
  GError* error = nullptr;
  gboolean stored = secret_password_store_binary_sync(run_auth_schema(), SECRET_COLLECTION_DEFAULT,
                                                      target().c_str(), value, nullptr, &error,
                                                      kTargetAttribute, target().c_str(), nullptr);
  secret_value_unref(value);
  if (!stored || error != nullptr)
    return make_error(take_error_text(error));
  return success();
}

void SecretServiceCredentialStore::remove() {
  GError* error = nullptr;
  secret_password_clear_sync(run_auth_schema(), nullptr, &error, kTargetAttribute, target().c_str(),
                             nullptr);
  if (error != nullptr)
    g_error_free(error);
}

}  // namespace vesk
