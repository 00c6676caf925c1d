// The two update commands: check_app_update asks the update endpoint derived
// from the page's game-server address whether a newer release exists;
// install_app_update asks again, downloads that release, verifies its
// minisign signature and starts its installer, which ends the program.
//
//   auto info = check_app_update(default_updater_config(curl_http_get), "https://game.example");
//   // ok + nullopt: nothing newer; ok + UpdateInfo: offer it; error: show the text
//
// The platform's HTTP GET comes with the configuration and its installer
// start with the install call (both from main). Both block on the network:
// the dispatch runs them as tasks off the main thread. They keep nothing
// between calls and touch no shared cell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/result.h"
#include "lib/update/endpoint.h"
#include "lib/update/http_get.h"
#include "lib/update/info.h"
#include "lib/update/installer_launcher.h"
#include "lib/update/limits.h"
#include "lib/update/manifest.h"

namespace vesk {

class Shell;

// The environment variable through which tests name an extra CA file, so the
// updater can reach a local HTTPS server with a certificate of their own.
inline constexpr std::string_view kUpdateTestCaFileVariable = "VESK_UPDATE_TEST_CA_FILE";

struct UpdaterConfig {
  std::string public_key;  // Base64 of a minisign public-key file
  UpdateTarget target;
  std::optional<std::filesystem::path> extra_ca_file;
  TransferLimits manifest_limits = kManifestLimits;
  TransferLimits package_limits = kPackageLimits;
  HttpGetFn http_get;  // this platform's HTTP GET
};

// The product's configuration: the release signing key, this program's
// target, the test CA file when the variable above names one, and the
// platform's HTTP GET.
UpdaterConfig default_updater_config(HttpGetFn http_get);

// Steps shared by both commands: endpoint, https rule, one query, manifest,
// version order. None when nothing newer is offered.
Result<std::optional<UpdateRelease>> check_for_release(const UpdaterConfig& config,
                                                       std::string_view api_base_url);

// Downloads the release's package and verifies it; the bytes only when the
// signature holds.
Result<std::vector<uint8_t>> download_verified_package(const UpdaterConfig& config,
                                                       const UpdateRelease& release);

Result<std::optional<UpdateInfo>> check_app_update(const UpdaterConfig& config,
                                                   std::string api_base_url);
// False: nothing newer. True: the installer started and `app.exit(0)` was
// asked for.
Result<bool> install_app_update(Shell& app, const UpdaterConfig& config,
                                InstallerLauncher& launcher, std::string api_base_url);

}  // namespace vesk
