#include "lib/startup/setup_steps.h"

#include <cstdlib>
#include <iostream>
#include <system_error>
#include <thread>

#include "lib/obs/asset_dir.h"
#include "lib/obs/obs_port.h"
#include "lib/overlay/layout.h"
#include "lib/overlay/watcher.h"
#include "lib/startup/setup_app.h"
#include "lib/store/autostart.h"
#include "lib/tray/tray_handler.h"
#include "lib/tray/tray_menu.h"

namespace vesk {
namespace {

// A thread that cannot be started ends the process.
void start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    std::cerr << "unable to create thread: " << error.what() << '\n';
    std::abort();
  }
}

}  // namespace

SetupSteps standard_setup_steps(Os& os) {
  SetupSteps steps;
  steps.load_startup_config = [&os](const Shell& app, const std::filesystem::path& store_path) {
    return read_startup_config(store_path, os.files, diag_log_for(app, os));
  };
  steps.write_diag_log = os.write_diag_log;
  steps.is_autostart_enabled = [&os] {
    return is_autostart_enabled(os.autostart, kAutostartValueName);
  };
  steps.make_tray_handler = [&os](TrayFlags flags) {
    return TrayMenuHandler([flags = std::move(flags), &os](Shell& app, std::string_view id) {
      handle_tray_menu_event(app, flags, os, id);
    });
  };
  steps.apply_overlay_layout = [&os](Shell& app) {
    apply_overlay_layout(app, os.display, diag_log_for(app, os), std::nullopt);
  };
  steps.obs_port = [] { return resolve_obs_port(std::getenv(kObsPortVariable.data())); };
  steps.resolve_asset_dir = [](const Shell& app, std::string_view name,
                               const std::filesystem::path& fallback) {
    return resolve_asset_dir(app, name, fallback);
  };
  steps.run_obs_server = os.run_obs_server;
  steps.run_overlay_watcher = [&os](Shell& app, WatcherCells cells) {
    run_overlay_watcher(OverlayWatcherArgs{app, os.display, diag_log_for(app, os),
                                           std::move(cells.layout), std::move(cells.ghost_mode),
                                           std::move(cells.dragging), std::move(cells.hit_rects),
                                           std::move(cells.ignore_cursor)});
  };
  steps.start_thread = start_detached_thread;
  return steps;
}

}  // namespace vesk
