// The two update commands as the Linux dispatch calls them: the application
// context's updater settings and the Linux installer start.
#include "linux_installer.h"
#include "update_service.h"

namespace vesk {

Result<std::optional<UpdateInfo>> check_app_update(Shell&, std::string api_base_url) {
  return check_app_update(updater_config(product_updater_settings()), std::move(api_base_url));
}

Result<bool> install_app_update(Shell& app, std::string api_base_url) {
  LinuxInstallerLauncher launcher;
  return install_app_update(app, updater_config(product_updater_settings()), launcher,
                            std::move(api_base_url));
}

}  // namespace vesk
