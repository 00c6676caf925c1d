// The overlay watcher: every 45 ms it hides `main` while a full-screen
// application fills its monitor (and shows and re-docks it afterwards), every
// 22nd tick re-docks a window that drifted, and switches click-through from
// ghost mode, dragging and the hit rectangles against the cursor.
//
//   std::thread(run_overlay_watcher, OverlayWatcherArgs{app, display, log, ...}).detach();
//
// Thread rules: one detached thread runs `run_overlay_watcher` for the life
// of the process; it is the only writer of `ignore_cursor`. Cells are locked
// one at a time, only for a copy or a store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cell.h"
#include "diag_log_fn.h"
#include "display_system.h"
#include "overlay_records.h"
#include "result.h"

namespace vesk {

class Shell;

struct OverlayWatcherArgs {
  Shell& app;
  DisplaySystem& display;
  DiagLogFn log;
  SharedCell<OverlayLayout> layout;
  SharedCell<bool> ghost_mode;
  SharedCell<bool> dragging;
  SharedCell<std::vector<HitRect>> hit_rects;
  SharedCell<std::optional<bool>> ignore_cursor;
};

// The loop's own state between ticks.
struct WatcherState {
  uint32_t tick = 0;
  bool hidden = false;
  std::optional<bool> applied;  // true: clicks pass through
};

inline constexpr int kWatcherPauseMs = 45;
inline constexpr uint32_t kPlacementCheckEvery = 22;

// True when some rectangle holds the point, bounds included.
bool point_in_hit_rects(const std::vector<HitRect>& rects, double x, double y);
// "set_ignore_cursor_events(true) -> res=Ok(()) cursor=Some((1.0, 2.0)) ghost=false".
std::string click_through_log_line(bool decision, const Result<void>& result,
                                   std::optional<std::pair<double, double>> cursor, bool ghost);

// One tick without the pause.
void overlay_watcher_tick(const OverlayWatcherArgs& args, WatcherState& state);
// Pauses 45 ms before every tick; never returns.
[[noreturn]] void run_overlay_watcher(OverlayWatcherArgs args);

}  // namespace vesk
