#include "lib/startup/setup_app.h"

#include <utility>

#include "lib/startup/setup_steps.h"
#include "lib/tray/tray_icon.h"
#include "lib/tray/tray_menu.h"

namespace vesk {

std::string startup_line(const StartupConfig& config) {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  std::string line = "STARTUP v=0.1.21 dock=";
  line += config.dock_edge;
  line += " offset=";
  line += std::to_string(config.offset_y);
  line += " mon=";
  line += config.target_monitor;
  line += " ghost=";
  line += flag(config.ghost_mode);
  line += " sleep=";
  line += flag(config.sleep_mode);
  line += " walk=";
  line += flag(config.walk_enabled);
  line += " hide_guests=";
  line += flag(config.hide_guests);
  return line;
}

Result<void> run_setup(Shell& app, StartCells cells, const SetupSteps& steps) {
  std::filesystem::path store_path = store_path_in(app.app_data_dir());
  StartupConfig config = steps.load_startup_config(app, store_path);
  auto layout = make_cell(OverlayLayout{config.dock_edge, config.target_monitor, config.offset_y});
  steps.write_diag_log(&app, startup_line(config));
  bool autostart_on = steps.is_autostart_enabled();

  auto ghost_mode = make_cell(config.ghost_mode);
  auto sleep_mode = make_cell(config.sleep_mode);
  auto walk_enabled = make_cell(config.walk_enabled);
  auto sound_on = make_cell(!config.muted);
  auto hide_guests = make_cell(config.hide_guests);
  auto autostart = make_cell(autostart_on);
  TrayFlags flags{ghost_mode, walk_enabled, sleep_mode, hide_guests, sound_on, autostart};

  auto entries =
      create_tray_entries(app, TrayMarks{config.ghost_mode, config.walk_enabled, config.sleep_mode,
                                         config.hide_guests, !config.muted, autostart_on});
  if (!entries)
    return make_error(entries.error());

  auto state = std::make_shared<AppState>();
  state->store_path = store_path;
  state->hit_rects = cells.hit_rects;
  state->ghost_mode = ghost_mode;
  state->sleep_mode = sleep_mode;
  state->walk_enabled = walk_enabled;
  state->sound_on = sound_on;
  state->hide_guests = hide_guests;
  state->dragging = cells.dragging;
  state->dpr = cells.dpr;
  state->layout = layout;
  state->ignore_cursor = cells.ignore_cursor;
  state->hit_log_throttle = cells.hit_log_throttle;
  state->obs_state = cells.obs_state;
  state->hub_place = make_cell(HubWindowPlace{});
  state->ghost_item = entries->ghost_item;
  state->walk_item = entries->walk_item;
  state->sleep_item = entries->sleep_item;
  state->sound_item = entries->sound_item;
  state->hide_guests_item = entries->hide_guests_item;
  state->autostart_item = entries->autostart_item;
  app.manage_state(std::move(state));

  auto menu = app.create_menu(entries->items);
  if (!menu)
    return make_error(menu.error());

  steps.apply_overlay_layout(app);

  uint16_t port = steps.obs_port();
  std::filesystem::path packs_dir =
      steps.resolve_asset_dir(app, "packs", std::filesystem::path(kPacksFallback));
  std::filesystem::path items_dir =
      steps.resolve_asset_dir(app, "items", std::filesystem::path(kItemsFallback));
  steps.start_thread([run = steps.run_obs_server,
                      args = ObsServerArgs{packs_dir, items_dir, cells.obs_state, port}]() mutable {
    run(std::move(args));
  });

  if (auto icon = app.create_tray_icon(*menu, draw_tray_icon(), steps.make_tray_handler(flags));
      !icon)
    return make_error(icon.error());

  WatcherCells watcher{layout, ghost_mode, cells.dragging, cells.hit_rects, cells.ignore_cursor};
  steps.start_thread([&app, run = steps.run_overlay_watcher, watcher]() { run(app, watcher); });
  return success();
}

Result<void> setup_app(Shell& app, StartCells cells, Os& os) {
  return run_setup(app, std::move(cells), standard_setup_steps(os));
}

}  // namespace vesk
