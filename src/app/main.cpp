// The program's entry: takes over SIGTERM and SIGINT, makes sure it is the
// only program for this user's data folder (or hands over to the one that
// runs), builds the Linux operating-system layer (with the browser-source
// socket loop, the updater's HTTP GET and its installer start), then hands
// the set-up step, the hub's close rule and the command dispatch to start-up.
//
// The main loop never waits on a file, the credential store or the network:
// the log lines go to a writer thread, the commands that read or write files
// or the credential run one after another on a thread of their own, and the
// credential store answers them within a second whatever the Secret Service
// does (the update commands are tasks of their own).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "lib/base/serial_worker.h"
#include "lib/commands/command_dispatch.h"
#include "lib/overlay/hub_window.h"
#include "lib/runtime/app_context.h"
#include "lib/runtime/embedded_files.h"
#include "lib/runtime/os.h"
#include "lib/startup/setup_app.h"
#include "lib/startup/start_app.h"
#include "lib/store/diag_log.h"
#include "lib/store/queued_credential_store.h"
#include "lib/update/update_service.h"
#include "linux/curl_http_get.h"
#include "linux/linux_host_info.h"
#include "linux/linux_installer.h"
#include "linux/obs_http_server.h"
#include "linux/posix_file_system.h"
#include "linux/quit_signals.h"
#include "linux/secret_service_credential_store.h"
#include "linux/single_instance.h"
#include "linux/x11_display_system.h"
#include "linux/xdg_autostart_store.h"
#include "shell/gtk_shell.h"
#include "shell/user_folders.h"

namespace {

inline constexpr std::string_view kNoDisplay = "keine X-Anzeige erreichbar";
inline constexpr std::string_view kHandedOver =
    "Vesk Lumo Lumo läuft bereits; der Hub der laufenden Instanz wird angezeigt.";
inline constexpr std::string_view kRunningNoAnswer =
    "Vesk Lumo Lumo läuft bereits, antwortet aber nicht.";

// How long a signal leaves the program to end on its own.
constexpr std::chrono::milliseconds kQuitGrace{1500};
// How long a second start waits for the running program's answer.
constexpr std::chrono::milliseconds kHandOverWait{5000};
// How long a command waits for the Secret Service before it answers without.
constexpr std::chrono::milliseconds kCredentialAnswerWithin{1000};
// How long the file work and the last log lines handed over before the end
// may take to finish.
constexpr std::chrono::milliseconds kStoreDrainAtEnd{1000};
constexpr std::chrono::milliseconds kLogDrainAtEnd{300};

vesk::Result<nlohmann::ordered_json> check_update(vesk::Shell&, std::string api_base_url) {
  auto info = vesk::check_app_update(
      vesk::updater_config(vesk::product_updater_settings(), vesk::curl_http_get),
      std::move(api_base_url));
  if (!info)
    return vesk::make_error(info.error());
  if (!*info)
    return nlohmann::ordered_json(nullptr);
  return vesk::update_info_to_json(**info);
}

// The folder the shell keeps this user's data in; the current folder when
// none can be named, as for the store file.
std::filesystem::path instance_folder() {
  auto folder =
      vesk::user_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), vesk::kAppIdentifier);
  if (folder)
    return *folder;
  std::error_code error;
  auto current = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : current;
}

}  // namespace

int main() {
  // The shell once its set-up step runs; a signal before that has nothing
  // to end gracefully.
  std::atomic<vesk::Shell*> running{nullptr};
  vesk::install_quit_signals(
      [&running] {
        vesk::Shell* app = running.load();
        if (app == nullptr)
          return false;
        app->exit(0);
        return true;
      },
      kQuitGrace);

  vesk::InstanceClaim instance = vesk::claim_instance(instance_folder(), kHandOverWait);
  if (instance.running_elsewhere) {
    bool shown = *instance.running_elsewhere == vesk::HandOver::HubShown;
    std::cout << (shown ? kHandedOver : kRunningNoAnswer) << std::endl;
    return shown ? 0 : 1;
  }

  vesk::LinuxHostInfo host;
  vesk::SerialWorker log_writer;
  auto write_log = [&host, &log_writer](const vesk::Shell* app, std::string_view line) {
    log_writer.post(
        [app, &host, text = std::string(line)] { vesk::write_diag_log(app, host, text); });
  };

  vesk::SecretServiceCredentialStore keyring;
  vesk::QueuedCredentialStore credentials(
      keyring, kCredentialAnswerWithin,
      [&running, &write_log](std::string_view line) { write_log(running.load(), line); });
  vesk::PosixFileSystem files;
  vesk::XdgAutostartStore autostart;
  std::unique_ptr<vesk::DisplaySystem> display = vesk::make_x11_display_system();
  if (!display) {
    std::cerr << vesk::kShellStartFailed << ": " << kNoDisplay << '\n';
    return vesk::kFatalStartExitCode;
  }
  vesk::SerialWorker store_work;

  vesk::Os os{credentials,
              files,
              autostart,
              host,
              *display,
              write_log,
              [](vesk::ObsServerArgs args) { vesk::run_obs_http_server(std::move(args)); },
              check_update,
              [](vesk::Shell& app, std::string api_base_url) {
                vesk::LinuxInstallerLauncher launcher;
                return vesk::install_app_update(
                    app,
                    vesk::updater_config(vesk::product_updater_settings(), vesk::curl_http_get),
                    launcher, std::move(api_base_url));
              },
              [&store_work](std::function<void()> job) { store_work.post(std::move(job)); }};

  vesk::AppHandlers handlers{
      [&os, &running, &instance](vesk::StartCells cells) {
        return vesk::SetupHook(
            [&os, &running, &instance, cells = std::move(cells)](vesk::Shell& app) {
              running.store(&app);
              auto set_up = vesk::setup_app(app, cells, os);
              if (set_up && instance.listener)
                instance.listener->serve([&app, &os] { vesk::open_hub_window(app, os.display); });
              return set_up;
            });
      },
      vesk::hide_hub_on_close,
      [&os](vesk::Shell& app, vesk::InvokeCall& call) {
        return vesk::handle_invoke(app, call, os);
      },
  };

  std::unique_ptr<vesk::AppBuilder> builder = vesk::make_gtk_app_builder();
  const int exit_code = vesk::start_app(*builder, vesk::embedded_files(), handlers, std::cerr);
  (void)store_work.drain(kStoreDrainAtEnd);
  (void)log_writer.drain(kLogDrainAtEnd);
  // The watcher, browser-source and worker threads run until the process
  // ends and still use the objects above: end here without destroying them.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(exit_code);
}
