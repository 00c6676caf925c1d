// The set-up step: runs once on the main thread when the shell's event loop
// starts, after the windows exist. Decides the store path, reads the start-up
// configuration, writes the start-up line, creates the remaining cells and
// the tray, registers `AppState`, docks the overlay once and starts the
// browser-source server and overlay watcher threads.
//
//   handlers.make_setup_hook = [&os](StartCells cells) {
//     return SetupHook([&os, cells](Shell& app) { return setup_app(app, cells, os); });
//   };
//
// Thread rules: main thread, once. Cells are locked one at a time, only for a
// copy (the tray's check marks, the first docking), never across a call out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/runtime/app_state.h"
#include "lib/runtime/obs_server_args.h"
#include "lib/runtime/os.h"
#include "lib/runtime/shell.h"
#include "lib/store/store_file.h"

namespace vesk {

inline constexpr std::string_view kObsPortVariable = "VESK_OBS_PORT";
inline constexpr std::string_view kPacksFallback = "../../assets/packs";
inline constexpr std::string_view kItemsFallback = "../../assets/items";

// "STARTUP v=0.1.21 dock=... hide_guests=..." for one configuration.
std::string startup_line(const StartupConfig& config);

// The cells the overlay watcher thread holds.
struct WatcherCells {
  SharedCell<OverlayLayout> layout;
  SharedCell<bool> ghost_mode;
  SharedCell<bool> dragging;
  SharedCell<std::vector<HitRect>> hit_rects;
  SharedCell<std::optional<bool>> ignore_cursor;
};

// What the set-up step calls, in the order it calls them. `standard_setup_steps`
// binds the program's bodies; tests bind recorders.
struct SetupSteps {
  std::function<StartupRead(const Shell& app, const std::filesystem::path& store_path)>
      load_startup_config;
  std::function<void(const Shell* app, std::string_view line)> write_diag_log;
  std::function<bool()> is_autostart_enabled;
  std::function<TrayMenuHandler(TrayFlags flags)> make_tray_handler;
  std::function<void(Shell& app)> apply_overlay_layout;
  std::function<uint16_t()> obs_port;
  std::function<std::filesystem::path(const Shell& app, std::string_view name,
                                      const std::filesystem::path& fallback)>
      resolve_asset_dir;
  std::function<void(ObsServerArgs args)> run_obs_server;
  std::function<void(Shell& app, WatcherCells cells)> run_overlay_watcher;
  // Starts `body` on a new unnamed thread that nobody waits for.
  std::function<void(std::function<void()> body)> start_thread;
};

// The set-up sequence over `steps`. Fails only when a tray entry, the menu
// or the tray icon cannot be created.
Result<void> run_setup(Shell& app, StartCells cells, const SetupSteps& steps);

// `run_setup` over `standard_setup_steps(os)` (setup_steps.h).
Result<void> setup_app(Shell& app, StartCells cells, Os& os);

}  // namespace vesk
