// The program's entry: builds the Linux operating-system layer and the
// bindings of the server and update service, then hands the set-up step,
// the hub's close rule and the command dispatch to start-up.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "command_dispatch.h"
#include "diag_log.h"
#include "embedded_files.h"
#include "gtk_shell.h"
#include "hub_window.h"
#include "linux_host_info.h"
#include "obs_http_server.h"
#include "os.h"
#include "posix_file_system.h"
#include "secret_service_credential_store.h"
#include "setup_app.h"
#include "start_app.h"
#include "update_service.h"
#include "x11_display_system.h"
#include "xdg_autostart_store.h"

namespace {

inline constexpr std::string_view kNoDisplay = "keine X-Anzeige erreichbar";

vesk::Result<nlohmann::json> check_update(vesk::Shell& app, std::string api_base_url) {
  auto info = vesk::check_app_update(app, std::move(api_base_url));
  if (!info)
    return vesk::make_error(info.error());
  if (!*info)
    return nlohmann::json(nullptr);
  return nlohmann::json(vesk::update_info_to_json(**info));
}

}  // namespace

int main() {
  vesk::SecretServiceCredentialStore credentials;
  vesk::PosixFileSystem files;
  vesk::XdgAutostartStore autostart;
  vesk::LinuxHostInfo host;
  std::unique_ptr<vesk::DisplaySystem> display = vesk::make_x11_display_system();
  if (!display) {
    std::cerr << vesk::kShellStartFailed << ": " << kNoDisplay << '\n';
    return vesk::kFatalStartExitCode;
  }

  vesk::Os os{credentials,
              files,
              autostart,
              host,
              *display,
              [&host](const vesk::Shell* app, std::string_view line) {
                vesk::write_diag_log(app, host, line);
              },
              [](vesk::ObsServerArgs args) { vesk::run_obs_http_server(std::move(args)); },
              check_update,
              [](vesk::Shell& app, std::string api_base_url) {
                return vesk::install_app_update(app, std::move(api_base_url));
              }};

  vesk::AppHandlers handlers{
      [&os](vesk::StartCells cells) {
        return vesk::SetupHook([&os, cells = std::move(cells)](vesk::Shell& app) {
          return vesk::setup_app(app, cells, os);
        });
      },
      vesk::hide_hub_on_close,
      [&os](vesk::Shell& app, vesk::InvokeCall& call) {
        return vesk::handle_invoke(app, call, os);
      },
  };

  std::unique_ptr<vesk::AppBuilder> builder = vesk::make_gtk_app_builder();
  const int exit_code = vesk::start_app(*builder, vesk::embedded_files(), handlers, std::cerr);
  // The watcher and browser-source threads run until the process ends and
  // still use the objects above: end here without destroying them.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(exit_code);
}
