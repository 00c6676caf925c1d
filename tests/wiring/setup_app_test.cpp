// The set-up sequence with every step recorded: its order, what each step is
// given, and the three failures that end it.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_os.h"
#include "fake_shell.h"
#include "lib/startup/setup_app.h"
#include "lib/store/autostart.h"
#include "lib/tray/tray_handler.h"

namespace vesk {
namespace {

using testing::FakeShell;

struct SetupFixture : ::testing::Test {
  FakeShell shell;
  StartCells cells = make_start_cells();
  StartupConfig config;
  std::optional<std::string> store_read_error;
  bool autostart_registered = false;
  std::vector<std::string> log;
  std::vector<std::string> diag_lines;
  std::vector<std::function<void()>> threads;
  std::optional<ObsServerArgs> obs_args;
  std::optional<WatcherCells> watcher_cells;
  std::optional<TrayFlags> tray_flags;
  std::filesystem::path read_store_path;

  SetupSteps steps() {
    SetupSteps s;
    s.load_startup_config = [this](const Shell&, const std::filesystem::path& path) {
      log.push_back("load_startup_config");
      read_store_path = path;
      return StartupRead{config, store_read_error};
    };
    s.write_diag_log = [this](const Shell* app, std::string_view line) {
      log.push_back(app == &shell ? "diag(app)" : "diag(no app)");
      diag_lines.emplace_back(line);
    };
    s.is_autostart_enabled = [this] {
      log.push_back("is_autostart_enabled");
      return autostart_registered;
    };
    s.make_tray_handler = [this](TrayFlags flags) {
      log.push_back("make_tray_handler");
      tray_flags = flags;
      return TrayMenuHandler(
          [this](Shell&, std::string_view id) { log.push_back("click " + std::string(id)); });
    };
    s.apply_overlay_layout = [this](Shell& app) {
      log.push_back(app.app_state() ? "apply_overlay_layout(state registered)"
                                    : "apply_overlay_layout(no state)");
    };
    s.obs_port = [this] {
      log.push_back("obs_port");
      return uint16_t{4815};
    };
    s.resolve_asset_dir = [this](const Shell&, std::string_view name,
                                 const std::filesystem::path& fallback) {
      log.push_back("resolve_asset_dir " + std::string(name) + " " + fallback.string());
      return std::filesystem::path("/res") / name;
    };
    s.run_obs_server = [this](ObsServerArgs args) {
      log.push_back("obs server runs");
      obs_args = std::move(args);
    };
    s.run_overlay_watcher = [this](Shell&, WatcherCells c) {
      log.push_back("watcher runs");
      watcher_cells = std::move(c);
    };
    s.start_thread = [this](std::function<void()> body) {
      log.push_back("start_thread");
      threads.push_back(std::move(body));
    };
    return s;
  }
};

TEST_F(SetupFixture, runs_its_steps_in_the_fixed_order) {
  ASSERT_TRUE(run_setup(shell, cells, steps()));
  EXPECT_EQ(log,
            (std::vector<std::string>{"load_startup_config", "diag(app)", "is_autostart_enabled",
                                      "apply_overlay_layout(state registered)", "obs_port",
                                      "resolve_asset_dir packs ../../assets/packs",
                                      "resolve_asset_dir items ../../assets/items", "start_thread",
                                      "make_tray_handler", "start_thread"}));
  ASSERT_TRUE(shell.menu);
  EXPECT_EQ(shell.menu->items.size(), 9u);
  EXPECT_TRUE(shell.tray_icon);
  EXPECT_EQ(shell.tray_icon->rgba.size(), 4096u);
  // The thread bodies run what they were given.
  ASSERT_EQ(threads.size(), 2u);
  threads[0]();
  threads[1]();
  EXPECT_EQ(log.back(), "watcher runs");
  ASSERT_TRUE(obs_args);
  EXPECT_EQ(obs_args->packs_dir, "/res/packs");
  EXPECT_EQ(obs_args->items_dir, "/res/items");
  EXPECT_EQ(obs_args->port, 4815);
  EXPECT_EQ(obs_args->obs_state, cells.obs_state);
}

TEST_F(SetupFixture, defaults_without_a_store_file) {
  shell.data_dir = std::filesystem::path("/home/u/.local/share/com.vesklumolumo.pet");
  autostart_registered = true;
  ASSERT_TRUE(run_setup(shell, cells, steps()));
  EXPECT_EQ(read_store_path,
            std::filesystem::path("/home/u/.local/share/com.vesklumolumo.pet/run_store.json"));
  EXPECT_EQ(diag_lines, (std::vector<std::string>{
                            "STARTUP v=0.1.21 dock=bottom offset=0 mon=primary ghost=false "
                            "sleep=false walk=false hide_guests=false"}));
  auto state = shell.app_state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->store_path, read_store_path);
  EXPECT_EQ(state->layout->get(), (OverlayLayout{"bottom", "primary", 0}));
  EXPECT_EQ(state->switches[Switch::Sound]->get(), false) << "muted defaults to true";
  EXPECT_EQ(shell.check_items["toggle_sound"]->checked(), CheckMark::Unchecked);
  EXPECT_EQ(shell.check_items["toggle_autostart"]->checked(), CheckMark::Checked);
  ASSERT_TRUE(tray_flags);
  EXPECT_EQ((*tray_flags)[Switch::Autostart]->get(), true);
}

TEST_F(SetupFixture, the_trays_click_turns_autostart_from_what_the_hub_set) {
  ASSERT_TRUE(run_setup(shell, cells, steps()));
  ASSERT_TRUE(tray_flags);
  testing::FakeOsParts parts;
  Os os = parts.os();
  ASSERT_TRUE(set_autostart(*shell.app_state(), parts.autostart, true));
  handle_tray_menu_event(shell, *tray_flags, os, "toggle_autostart");
  EXPECT_FALSE(parts.autostart.has_value("VeskLumoLumo"));
}

TEST_F(SetupFixture, store_file_falls_back_to_the_current_folder) {
  shell.data_dir.reset();
  ASSERT_TRUE(run_setup(shell, cells, steps()));
  EXPECT_EQ(read_store_path, std::filesystem::path(".") / "run_store.json");
}

// A store file that was there but could not be read keeps the saves of this
// run off it until the pages have read it.
TEST_F(SetupFixture, a_store_file_that_could_not_be_read_is_kept_from_this_runs_saves) {
  store_read_error = "Input/output error (os error 5)";
  ASSERT_TRUE(run_setup(shell, cells, steps()));
  auto state = shell.app_state();
  ASSERT_TRUE(state && state->store_read_error);
  EXPECT_EQ(state->store_read_error->get().value(),
            std::optional<std::string>("Input/output error (os error 5)"));
}

TEST_F(SetupFixture, startup_line_prints_texts_unchanged_and_negative_offsets) {
  config.dock_edge = "top";
  config.offset_y = -5;
  config.target_monitor = "";
  config.switches[Switch::Ghost] = true;
  config.switches[Switch::Walk] = true;
  config.switches[Switch::Sound] = true;  // not muted
  ASSERT_TRUE(run_setup(shell, cells, steps()));
  EXPECT_EQ(diag_lines.at(0),
            "STARTUP v=0.1.21 dock=top offset=-5 mon= ghost=true sleep=false walk=true "
            "hide_guests=false");
}

TEST_F(SetupFixture, cells_are_shared_between_state_tray_flags_and_threads) {
  config.switches[Switch::Ghost] = true;
  config.switches[Switch::Sleep] = true;
  config.switches[Switch::HideGuests] = true;
  config.switches[Switch::Sound] = true;  // not muted
  config.dock_edge = "top";
  config.offset_y = 40;
  config.target_monitor = "\\\\.\\DISPLAY2";
  ASSERT_TRUE(run_setup(shell, cells, steps()));
  for (auto& body : threads)
    body();
  auto state = shell.app_state();
  ASSERT_TRUE(state && tray_flags && watcher_cells);
  EXPECT_EQ(state->hit_rects, cells.hit_rects);
  EXPECT_EQ(state->dragging, cells.dragging);
  EXPECT_EQ(state->dpr, cells.dpr);
  EXPECT_EQ(state->ignore_cursor, cells.ignore_cursor);
  EXPECT_EQ(state->hit_log_throttle, cells.hit_log_throttle);
  EXPECT_EQ(state->obs_state, cells.obs_state);
  EXPECT_EQ((*tray_flags)[Switch::Ghost], state->switches[Switch::Ghost]);
  EXPECT_EQ((*tray_flags)[Switch::Walk], state->switches[Switch::Walk]);
  EXPECT_EQ((*tray_flags)[Switch::Sleep], state->switches[Switch::Sleep]);
  EXPECT_EQ((*tray_flags)[Switch::HideGuests], state->switches[Switch::HideGuests]);
  EXPECT_EQ((*tray_flags)[Switch::Sound], state->switches[Switch::Sound]);
  EXPECT_EQ(watcher_cells->layout, state->layout);
  EXPECT_EQ(watcher_cells->ghost_mode, state->switches[Switch::Ghost]);
  EXPECT_EQ(watcher_cells->dragging, cells.dragging);
  EXPECT_EQ(watcher_cells->hit_rects, cells.hit_rects);
  EXPECT_EQ(watcher_cells->ignore_cursor, cells.ignore_cursor);
  EXPECT_EQ(state->layout->get(), (OverlayLayout{"top", "\\\\.\\DISPLAY2", 40}));
  EXPECT_EQ(state->switches[Switch::Sound]->get(), true);
  EXPECT_EQ(state->switch_items[Switch::Ghost], shell.check_items["toggle_ghost"]);
  EXPECT_EQ(state->switch_items[Switch::Autostart], shell.check_items["toggle_autostart"]);
  EXPECT_EQ(state->switch_items[Switch::Sound]->checked(), CheckMark::Checked);
  EXPECT_EQ(state->switch_items[Switch::HideGuests]->checked(), CheckMark::Checked);
  EXPECT_EQ(state->switch_items[Switch::Walk]->checked(), CheckMark::Unchecked);
}

TEST_F(SetupFixture, a_tray_entry_that_fails_ends_set_up_before_state_is_registered) {
  shell.fail_tray_item = "toggle_autostart";
  auto result = run_setup(shell, cells, steps());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "tray item failed");
  EXPECT_FALSE(shell.app_state());
  EXPECT_TRUE(threads.empty());
  EXPECT_EQ(diag_lines.size(), 1u) << "the start-up line was already written";
}

TEST_F(SetupFixture, a_menu_that_fails_ends_set_up_after_state_is_registered) {
  shell.fail_menu = true;
  auto result = run_setup(shell, cells, steps());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "menu failed");
  EXPECT_TRUE(shell.app_state());
  EXPECT_TRUE(threads.empty());
  EXPECT_EQ(std::count(log.begin(), log.end(), "apply_overlay_layout(state registered)"), 0);
}

TEST_F(SetupFixture, a_tray_icon_that_fails_ends_set_up_with_the_server_already_started) {
  shell.fail_tray_icon = true;
  auto result = run_setup(shell, cells, steps());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "tray icon failed");
  EXPECT_EQ(threads.size(), 1u) << "server thread started, watcher not";
  threads[0]();
  EXPECT_TRUE(obs_args);
  EXPECT_FALSE(watcher_cells);
}

}  // namespace
}  // namespace vesk
