#include "lib/update/update_service.h"

#include <cstdlib>

#include "lib/runtime/shell.h"
#include "lib/runtime/update_signing_key.h"
#include "lib/update/errors.h"
#include "lib/update/http_get.h"
#include "lib/update/minisign_format.h"
#include "lib/update/signature_check.h"

namespace vesk {

UpdaterConfig default_updater_config(HttpGetFn http_get) {
  UpdaterConfig config{.public_key = std::string(kUpdatePublicKey),
                       .target = current_update_target(),
                       .extra_ca_file = std::nullopt,
                       .http_get = std::move(http_get)};
  const char* ca_file = std::getenv(std::string(kUpdateTestCaFileVariable).c_str());
  if (ca_file && *ca_file)
    config.extra_ca_file = std::filesystem::path(ca_file);
  return config;
}

Result<std::optional<UpdateRelease>> check_for_release(const UpdaterConfig& config,
                                                       std::string_view api_base_url) {
  auto endpoint = build_update_endpoint(api_base_url);
  if (!endpoint)
    return make_error(endpoint.error());
  if (auto secure = require_secure_endpoint(*endpoint); !secure)
    return make_error(secure.error());

  auto reply = config.http_get({.url = fill_endpoint_placeholders(endpoint->href, config.target),
                                .accept = "application/json",
                                .schemes = AllowedSchemes::HttpsOnly,
                                .limits = config.manifest_limits,
                                .extra_ca_file = config.extra_ca_file});
  if (!reply)
    return make_error(reply.error());
  if (reply->status == 204)
    return std::optional<UpdateRelease>();
  if (reply->status < 200 || reply->status > 299)
    return make_error(std::string(kReleaseFetchError));
  auto manifest = parse_release_manifest(
      std::string_view(reinterpret_cast<const char*>(reply->body.data()), reply->body.size()));
  if (!manifest)
    return make_error(manifest.error());
  return select_release(*manifest, config.target);
}

Result<std::vector<uint8_t>> download_verified_package(const UpdaterConfig& config,
                                                       const UpdateRelease& release) {
  // Fail closed: without a usable key and signature nothing is fetched.
  if (auto key = parse_minisign_public_key(config.public_key); !key)
    return make_error(key.error());
  if (auto sig = parse_minisign_signature(release.build.signature); !sig)
    return make_error(sig.error());

  auto reply = config.http_get({.url = release.build.url,
                                .accept = "application/octet-stream",
                                .schemes = AllowedSchemes::HttpOrHttps,
                                .limits = config.package_limits,
                                .extra_ca_file = config.extra_ca_file});
  if (!reply)
    return make_error(reply.error());
  if (reply->status < 200 || reply->status > 299)
    return make_error(download_status_error(reply->status));
  auto verified = verify_package_signature(config.public_key, release.build.signature, reply->body,
                                           release.version);
  if (!verified)
    return make_error(verified.error());
  return std::move(reply->body);
}

Result<std::optional<UpdateInfo>> check_app_update(const UpdaterConfig& config,
                                                   std::string api_base_url) {
  auto release = check_for_release(config, api_base_url);
  if (!release)
    return make_error(release.error());
  if (!*release)
    return std::optional<UpdateInfo>();
  const UpdateRelease& r = **release;
  return std::optional<UpdateInfo>(UpdateInfo{r.current_version, r.version, r.notes.value_or("")});
}

Result<bool> install_app_update(Shell& app, const UpdaterConfig& config,
                                InstallerLauncher& launcher, std::string api_base_url) {
  auto release = check_for_release(config, api_base_url);
  if (!release)
    return make_error(release.error());
  if (!*release)
    return false;
  auto package = download_verified_package(config, **release);
  if (!package)
    return make_error(package.error());
  auto started = launcher.start_installer(*package, (*release)->version);
  if (!started)
    return make_error(started.error());
  app.exit(0);
  return true;
}

}  // namespace vesk
