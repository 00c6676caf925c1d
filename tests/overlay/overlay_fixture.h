// Shared set-up for the overlay tests: a fake shell with a managed AppState
// and a fake display with one 1920x1080 primary monitor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_display.h"
#include "fake_shell.h"
#include "lib/base/diag_log_fn.h"
#include "lib/overlay/monitor_list.h"
#include "lib/runtime/app_state.h"

namespace vesk::testing {

inline std::shared_ptr<AppState> make_test_state() {
  auto cells = make_start_cells();
  auto state = std::make_shared<AppState>();
  state->hit_rects = cells.hit_rects;
  state->switches[Switch::Ghost] = make_cell(false);
  state->switches[Switch::Sleep] = make_cell(false);
  state->switches[Switch::Walk] = make_cell(false);
  state->switches[Switch::Sound] = make_cell(false);
  state->switches[Switch::HideGuests] = make_cell(false);
  state->dragging = cells.dragging;
  state->dpr = cells.dpr;
  state->layout = make_cell(OverlayLayout{});
  state->ignore_cursor = cells.ignore_cursor;
  state->hit_log_throttle = cells.hit_log_throttle;
  state->obs_state = cells.obs_state;
  return state;
}

// Makes a cell unusable the way a failing holder does.
template <class T>
void break_cell(const SharedCell<T>& cell) {
  try {
    cell->with([](T&) { throw 1; });
  } catch (int) {
  }
}

struct OverlayFixture {
  OverlayFixture() {
    shell.manage_state(state);
    display.monitors = {
        make_monitor_entry("\\\\.\\DISPLAY1", true, {0, 0, 1920, 1040}, {0, 0, 1920, 1080})};
    display.dpi[1] = 96;  // FakeShell: `main` has handle 1, `hub` handle 2
    display.dpi[2] = 96;
    display.on_move = [this](int32_t x, int32_t y, int32_t w, int32_t h) {
      shell.windows["main"].position = {x, y};
      shell.windows["main"].size = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    };
  }
  DiagLogFn log_fn() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }

  std::shared_ptr<AppState> state = make_test_state();
  FakeShell shell;
  FakeDisplaySystem display;
  std::vector<std::string> lines;
};

}  // namespace vesk::testing
