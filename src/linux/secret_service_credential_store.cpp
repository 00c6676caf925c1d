#include "linux/secret_service_credential_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <string>
#include <thread>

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

// The pause before asking again a service that did not answer; the call
// itself already waited for D-Bus's reply time.
constexpr std::chrono::seconds kAskAgainAfter{1};

// The service is on the bus but let the call run out without an answer.
bool is_no_answer(const GError* error) {
  return error != nullptr && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                              g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT));
}

// Runs `call` (which sets `error` on failure) again while the service does
// not answer; returns the last error, or null.
template <class Call>
GError* until_answered(Call&& call) {
  while (true) {
    GError* error = nullptr;
    call(&error);
    if (!is_no_answer(error))
      return error;
    g_error_free(error);
    std::this_thread::sleep_for(kAskAgainAfter);
  }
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
  gboolean stored = FALSE;
  GError* error = until_answered([&](GError** out) {
    stored = secret_password_store_binary_sync(run_auth_schema(), SECRET_COLLECTION_DEFAULT,
                                               target().c_str(), value, nullptr, out,
                                               kTargetAttribute, target().c_str(), nullptr);
  });
  secret_value_unref(value);
  if (!stored || error != nullptr)
    return make_error(take_error_text(error));
  return success();
}

void SecretServiceCredentialStore::remove() {
  GError* error = until_answered([](GError** out) {
    secret_password_clear_sync(run_auth_schema(), nullptr, out, kTargetAttribute, target().c_str(),
                               nullptr);
  });
  if (error != nullptr)
    g_error_free(error);
}

}  // namespace vesk
