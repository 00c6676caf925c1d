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
  line += flag(config.switches[Switch::Ghost]);
  line += " sleep=";
  line += flag(config.switches[Switch::Sleep]);
  line += " walk=";
  line += flag(config.switches[Switch::Walk]);
  line += " hide_guests=";
  line += flag(config.switches[Switch::HideGuests]);
  return line;
}

Result<void> run_setup(Shell& app, StartCells cells, const SetupSteps& steps) {
  std::filesystem::path store_path = store_path_in(app.app_data_dir());
  StartupRead startup = steps.load_startup_config(app, store_path);
  const StartupConfig& config = startup.config;
  auto layout = make_cell(OverlayLayout{config.dock_edge, config.target_monitor, config.offset_y});
  steps.write_diag_log(&app, startup_line(config));
  PerSwitch<bool> on_at_start = config.switches;
  on_at_start[Switch::Autostart] = steps.is_autostart_enabled();

  auto state = std::make_shared<AppState>();
  // The tray keeps the same cells.
  TrayFlags flags;
  for (const TraySwitch& row : kTraySwitches) {
    flags[row.which] = make_cell(on_at_start[row.which]);
    state->switches[row.which] = flags[row.which];
  }

  auto entries = create_tray_entries(app, flags);
  if (!entries)
    return make_error(entries.error());

  state->store_path = store_path;
  state->hit_rects = cells.hit_rects;
  state->dragging = cells.dragging;
  state->dpr = cells.dpr;
  state->layout = layout;
  state->ignore_cursor = cells.ignore_cursor;
  state->hit_log_throttle = cells.hit_log_throttle;
  state->obs_state = cells.obs_state;
  state->hub_place = make_cell(HubWindowPlace{});
  state->switch_items = entries->switch_items;
  state->store_read_error = make_cell(std::move(startup.store_read_error));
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

  WatcherCells watcher{layout, flags[Switch::Ghost], cells.dragging, cells.hit_rects,
                       cells.ignore_cursor};
  steps.start_thread([&app, run = steps.run_overlay_watcher, watcher]() { run(app, watcher); });
  return success();
}

Result<void> setup_app(Shell& app, StartCells cells, Os& os) {
  return run_setup(app, std::move(cells), standard_setup_steps(os));
}

}  // namespace vesk
