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
#include <string_view>
#include <vector>

#include "lib/base/cell.h"
#include "lib/base/diag_log_fn.h"
#include "lib/base/result.h"
#include "lib/runtime/display_system.h"
#include "lib/runtime/overlay_records.h"
#include "lib/runtime/shell.h"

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

// A window rectangle in physical pixels: left edge, top edge, size.
struct WindowBox {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const WindowBox&) const = default;
};

// The last re-dock of the placement check: the place asked for, how it was
// asked for and, once a later check found the window elsewhere after the
// window manager's own hints were tried too, where the window system left
// it. While both stay the same the move counts as refused and is not repeated.
struct Redock {
  WindowBox target;
  PlaceRequest request = PlaceRequest::Plain;
  std::optional<WindowBox> left_at;
};

// The loop's own state between ticks.
struct WatcherState {
  uint32_t tick = 0;
  bool hidden = false;
  std::optional<bool> applied;  // true: clicks pass through
  std::optional<Redock> redock;
  // The window system was asked once what it cannot do for the overlay.
  bool limits_told = false;
};

// Written once each when the window system cannot keep the overlay above
// other windows (a window manager without _NET_WM_STATE_ABOVE), and when it
// shows no other program's windows, so that full-screen programs cannot be
// found (an X server in a Wayland session).
inline constexpr std::string_view kNotKeptAboveLine =
    "overlay: the window manager cannot keep the overlay above other windows";
inline constexpr std::string_view kOtherWindowsUnseenLine =
    "overlay: other programs' windows cannot be seen here, so a full-screen program does not hide "
    "the overlay";

// Written when the window has settled elsewhere after the placement check
// asked for its place twice (kept_elsewhere_log_line).
inline constexpr std::string_view kKeptElsewherePrefix =
    "overlay: the window manager keeps the overlay at ";

inline constexpr int kWatcherPauseMs = 45;
inline constexpr uint32_t kPlacementCheckEvery = 22;

// True when the window stands where the placement wants it, as closely as the
// window system can place it: each edge and length within `step_px` - 1.
bool is_placed_within_step(const WindowBox& window, const WindowBox& target, int32_t step_px);

// "overlay: the window manager keeps the overlay at (29,940 1920x500), not at
// (0,940 1920x500) as asked".
std::string kept_elsewhere_log_line(const WindowBox& window, const WindowBox& target);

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
