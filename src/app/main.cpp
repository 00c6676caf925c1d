// The program's entry: takes over SIGTERM and SIGINT, makes sure it is the
// only program for this user's data folder (or hands over to the one that
// runs), builds the Linux operating-system layer (with the browser-source
// socket loop, the updater's HTTP GET and its installer start), then hands
// the set-up step, the hub's close rule and the command dispatch to start-up.
//
// The main loop never waits on a file, the credential store or the network:
// the log lines go to a writer thread (stamped when they happen, a bounded
// queue), the commands that read or write files or the credential run one
// after another on a thread of their own, and the credential store answers
// them within a second whatever the Secret Service does (the update commands
// are tasks of their own). At the end both threads get their time within the
// time a quit signal leaves.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/end_waits.h"
#include "lib/base/serial_worker.h"
#include "lib/commands/command_dispatch.h"
#include "lib/overlay/hub_window.h"
#include "lib/runtime/app_context.h"
#include "lib/runtime/embedded_files.h"
#include "lib/runtime/os.h"
#include "lib/startup/setup_app.h"
#include "lib/startup/start_app.h"
#include "lib/store/diag_log.h"
#include "lib/store/diag_log_queue.h"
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

// What a quit signal and the end of main share: the shell once its set-up
// step runs (a signal before that has nothing to end gracefully), and the
// moment at which a graceful end is cut off regardless, in steady-clock ticks
// (0 while no signal asked for an end).
struct QuitState {
  std::atomic<vesk::Shell*> running{nullptr};
  std::atomic<vesk::EndClock::rep> forced_end_at{0};
};

// A quit signal asks the running shell to end and sets the moment it is ended
// regardless; before the shell runs, the signal ends the process at once.
void take_over_quit_signals(QuitState& quit) {
  vesk::install_quit_signals(
      [&quit] {
        vesk::Shell* app = quit.running.load();
        if (app == nullptr)
          return false;
        quit.forced_end_at.store((vesk::EndClock::now() + kQuitGrace).time_since_epoch().count());
        app->exit(0);
        return true;
      },
      kQuitGrace);
}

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

vesk::Result<bool> install_update(vesk::Shell& app, std::string api_base_url) {
  vesk::LinuxInstallerLauncher launcher;
  return vesk::install_app_update(
      app, vesk::updater_config(vesk::product_updater_settings(), vesk::curl_http_get), launcher,
      std::move(api_base_url));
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

// The set-up step (which also starts serving later starts of the program),
// the hub's close rule and the command dispatch.
vesk::AppHandlers app_handlers(vesk::Os& os, QuitState& quit, vesk::InstanceClaim& instance) {
  return vesk::AppHandlers{
      [&os, &quit, &instance](vesk::StartCells cells) {
        return vesk::SetupHook([&os, &quit, &instance, cells = std::move(cells)](vesk::Shell& app) {
          quit.running.store(&app);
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
}

// Gives the file and credential work, then the diagnostic log, their time
// after the main loop has ended, within what a quit signal leaves.
void finish_handed_work(vesk::SerialWorker& store_work, vesk::DiagLogQueue& log_queue,
                        const QuitState& quit) {
  std::optional<vesk::EndClock::time_point> forced_end;
  if (auto ticks = quit.forced_end_at.load(); ticks != 0)
    forced_end = vesk::EndClock::time_point(vesk::EndClock::duration(ticks));
  const vesk::EndWaits waits = vesk::plan_end_waits(vesk::EndClock::now(), forced_end);
  (void)store_work.drain(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(waits.store_until - vesk::EndClock::now(), vesk::EndClock::duration::zero())));
  (void)log_queue.drain_until(waits.log_until);
}

}  // namespace

int main() {
  QuitState quit;
  take_over_quit_signals(quit);

  vesk::InstanceClaim instance = vesk::claim_instance(instance_folder(), kHandOverWait);
  if (instance.running_elsewhere) {
    bool shown = *instance.running_elsewhere == vesk::HandOver::HubShown;
    std::cout << (shown ? kHandedOver : kRunningNoAnswer) << std::endl;
    return shown ? 0 : 1;
  }

  vesk::LinuxHostInfo host;
  vesk::DiagLogQueue log_queue(
      [&host](const vesk::Shell* app, int64_t unix_seconds, std::string_view line) {
        vesk::write_diag_log(app, host, unix_seconds, line);
      });
  auto write_log = [&log_queue](const vesk::Shell* app, std::string_view line) {
    log_queue.post(app, std::string(line));
  };

  vesk::SecretServiceCredentialStore keyring;
  vesk::QueuedCredentialStore credentials(
      keyring, kCredentialAnswerWithin,
      [&quit, &write_log](std::string_view line) { write_log(quit.running.load(), line); });
  vesk::PosixFileSystem files;
  vesk::XdgAutostartStore autostart;
  std::unique_ptr<vesk::DisplaySystem> display = vesk::make_x11_display_system();
  if (!display) {
    std::cerr << vesk::kShellStartFailed << ": " << kNoDisplay << '\n';
    return vesk::kFatalStartExitCode;
  }
  vesk::SerialWorker store_work(vesk::ThreadRole::InOrder);

  vesk::Os os{credentials,
              files,
              autostart,
              host,
              *display,
              write_log,
              [](vesk::ObsServerArgs args) { vesk::run_obs_http_server(std::move(args)); },
              check_update,
              install_update,
              [&store_work](std::function<void()> job) { store_work.post(std::move(job)); }};

  std::unique_ptr<vesk::AppBuilder> builder = vesk::make_gtk_app_builder();
  const int exit_code = vesk::start_app(*builder, vesk::embedded_files(),
                                        app_handlers(os, quit, instance), std::cerr);
  finish_handed_work(store_work, log_queue, quit);
  // The watcher, browser-source and worker threads run until the process
  // ends and still use the objects above: end here without destroying them.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(exit_code);
}
