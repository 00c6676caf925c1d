// The shared cells and the records that carry them to their users.
//
// `StartCells` are the six cells that exist before the shell runs; the set-up
// step adds the others (the switches' and the hub window's place among them)
// and registers one `AppState` with the shell, where every command body
// finds it. `TrayFlags` are the switches' flags the tray menu handler keeps.
// Cells are shared, never copied: the same cell sits in `AppState`,
// `TrayFlags` and the thread arguments.
//
//   bool ghost = state.switches[Switch::Ghost]->get().value_or(false);
//
// Thread rules: the set-up step fills `AppState` on the main thread before it
// registers it and changes it no more, so any thread reads it without a lock;
// each cell in it follows the cell's rules (cell.h).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/cell.h"
#include "lib/runtime/overlay_records.h"
#include "lib/runtime/shell.h"
#include "lib/runtime/tray_switches.h"

namespace vesk {

class TrayCheckItem;

struct StartCells {
  SharedCell<std::vector<HitRect>> hit_rects;
  SharedCell<bool> dragging;
  SharedCell<double> dpr;
  SharedCell<std::optional<bool>> ignore_cursor;
  SharedCell<HitLogThrottle> hit_log_throttle;
  SharedCell<std::string> obs_state;
};

// Creates the six start cells in their fixed order with their initial values.
StartCells make_start_cells();

// Where the hub window opens (outer frame, physical pixels), for this session
// only: where it was last put on opening, where the user left it once moved
// (none before), and its outer size when it was last closed.
struct HubWindowPlace {
  std::optional<PhysicalPosition> placed_at;
  std::optional<PhysicalPosition> moved_to;
  std::optional<PhysicalSize> last_outer_size;
};

// The flag of each switch (tray_switches.h).
using TrayFlags = PerSwitch<SharedCell<bool>>;

struct AppState {
  std::filesystem::path store_path;
  SharedCell<std::vector<HitRect>> hit_rects;
  // The switches' cells, the same as in `TrayFlags`.
  PerSwitch<SharedCell<bool>> switches;
  SharedCell<bool> dragging;
  SharedCell<double> dpr;
  SharedCell<OverlayLayout> layout;
  SharedCell<std::optional<bool>> ignore_cursor;
  SharedCell<HitLogThrottle> hit_log_throttle;
  SharedCell<std::string> obs_state;
  SharedCell<HubWindowPlace> hub_place;
  // The tray's check entry of each switch.
  PerSwitch<std::shared_ptr<TrayCheckItem>> switch_items;
  // Why the store file, found at start, could not be read; none once a
  // command has read it whole (or found it gone) since. While it holds a
  // reason, saves leave the file as it is: the settings in it have reached
  // no page yet. A record without the cell saves freely.
  SharedCell<std::optional<std::string>> store_read_error;
};

}  // namespace vesk
