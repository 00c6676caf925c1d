#include "lib/overlay/watcher.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "lib/base/number_text.h"
#include "lib/overlay/fullscreen_rules.h"
#include "lib/overlay/layout.h"
#include "lib/overlay/placement.h"
#include "lib/runtime/shell.h"

namespace vesk {
namespace {

// A tick asks the shell for each window's handle once (a window that is not
// there gives none).
std::vector<NativeWindow> own_windows(Shell& app, std::optional<NativeWindow> main) {
  std::vector<NativeWindow> own;
  if (main)
    own.push_back(*main);
  if (auto hub = app.native_handle(kHubWindow))
    own.push_back(*hub);
  return own;
}

std::optional<std::pair<double, double>> cursor_in_main(DisplaySystem& display,
                                                        std::optional<NativeWindow> main) {
  if (!main)
    return std::nullopt;
  auto point = display.cursor_in_client(*main);
  if (!point)
    return std::nullopt;
  return std::pair{static_cast<double>(point->x), static_cast<double>(point->y)};
}

// Re-docks a window that is not where the layout wants it. A window that
// stays away from a target the watcher already moved it to was kept elsewhere
// by the window manager: the move is asked for once more with the window
// manager's own hints, and when the window has settled elsewhere after that
// too, one line says where, and the move is not repeated until the target or
// the window changes.
void check_placement(const OverlayWatcherArgs& args, const OverlayLayout& layout,
                     WatcherState& state) {
  auto placement = compute_overlay_placement(args.app, args.display, kMainWindow, layout.dock_edge,
                                             layout.offset_y, layout.target_monitor, std::nullopt);
  if (!placement)
    return;
  auto pos = args.app.outer_position(kMainWindow);
  auto size = args.app.outer_size(kMainWindow);
  if (!pos || !size)
    return;
  WindowBox target{placement->x, placement->y, placement->width, placement->height};
  WindowBox window{pos->x, pos->y, static_cast<int32_t>(size->width),
                   static_cast<int32_t>(size->height)};
  auto step = args.app.placement_step_px(kMainWindow);
  int32_t step_px = step ? *step : 1;
  if (is_placed_within_step(window, target, step_px)) {
    state.redock.reset();
    return;
  }
  if (state.redock && state.redock->target == target) {
    if (state.redock->request == PlaceRequest::Plain) {
      apply_overlay_layout(args.app, args.display, args.log, std::nullopt,
                           PlaceRequest::WithWindowManagerHints);
      state.redock->request = PlaceRequest::WithWindowManagerHints;
      return;
    }
    if (!state.redock->left_at) {
      state.redock->left_at = window;
      args.log(kept_elsewhere_log_line(window, target));
      return;
    }
    if (*state.redock->left_at == window)
      return;
  }
  apply_overlay_layout(args.app, args.display, args.log, std::nullopt);
  state.redock = Redock{target, PlaceRequest::Plain, std::nullopt};
}

bool decide_click_through(const OverlayWatcherArgs& args, std::optional<NativeWindow> main,
                          bool ghost, bool dragging) {
  if (ghost)
    return true;
  if (dragging)
    return false;
  auto cursor = cursor_in_main(args.display, main);
  if (!cursor)
    return true;
  auto rects = args.hit_rects->get();
  if (!rects)
    return true;
  return !point_in_hit_rects(*rects, cursor->first, cursor->second);
}

}  // namespace

bool is_placed_within_step(const WindowBox& window, const WindowBox& target, int32_t step_px) {
  int64_t tolerance = std::max<int64_t>(step_px, 1) - 1;
  auto near = [&](int32_t a, int32_t b) {
    return std::abs(static_cast<int64_t>(a) - static_cast<int64_t>(b)) <= tolerance;
  };
  return near(window.x, target.x) && near(window.y, target.y) && near(window.width, target.width) &&
         near(window.height, target.height);
}

std::string kept_elsewhere_log_line(const WindowBox& window, const WindowBox& target) {
  // Appended piece by piece: chains of operator+ raise a false -Wrestrict
  // alarm in MinGW's GCC 12.
  std::string line(kKeptElsewherePrefix);
  auto append_box = [&line](const WindowBox& b) {
    line.append("(").append(std::to_string(b.x)).append(",").append(std::to_string(b.y));
    line.append(" ").append(std::to_string(b.width)).append("x").append(std::to_string(b.height));
    line.append(")");
  };
  append_box(window);
  line.append(", not at ");
  append_box(target);
  line.append(" as asked");
  return line;
}

bool point_in_hit_rects(const std::vector<HitRect>& rects, double x, double y) {
  for (const auto& r : rects)
    if (r.x <= x && x <= r.x + r.width && r.y <= y && y <= r.y + r.height)
      return true;
  return false;
}

std::string click_through_log_line(bool decision, const Result<void>& result,
                                   std::optional<std::pair<double, double>> cursor, bool ghost) {
  std::string line = std::string("set_ignore_cursor_events(") + (decision ? "true" : "false") +
                     ") -> res=" + (result ? std::string("Ok(())") : "Err(" + result.error() + ")");
  line += " cursor=";
  line += cursor ? "Some((" + format_float_debug(cursor->first) + ", " +
                       format_float_debug(cursor->second) + "))"
                 : std::string("None");
  line += std::string(" ghost=") + (ghost ? "true" : "false");
  return line;
}

void overlay_watcher_tick(const OverlayWatcherArgs& args, WatcherState& state) {
  Shell& app = args.app;
  bool has_main = app.has_window(kMainWindow);
  ++state.tick;
  if (!has_main)
    return;
  std::optional<NativeWindow> main;
  if (auto handle = app.native_handle(kMainWindow))
    main = *handle;
  auto own = own_windows(app, main);
  if (!state.limits_told && main) {
    state.limits_told = true;
    if (!args.display.keeps_window_above(*main))
      args.log(std::string(kNotKeptAboveLine));
    if (!args.display.sees_other_windows())
      args.log(std::string(kOtherWindowsUnseenLine));
  }
  OverlayLayout layout = args.layout->get().value_or(OverlayLayout{});

  std::optional<std::string> reason;
  if (auto monitor = resolve_target_monitor(args.display, layout.target_monitor))
    reason = fullscreen_reason(args.display, *monitor, own);
  if (reason) {
    if (!state.hidden) {
      (void)app.hide_window(kMainWindow);
      args.log("fullscreen_hide: " + *reason);
    }
    state.hidden = true;
    return;
  }
  if (state.hidden) {
    // Docked while still hidden, so that the window appears at its place
    // rather than where the window manager would first put it.
    args.log("fullscreen_show");
    apply_overlay_layout(app, args.display, args.log, std::nullopt);
    (void)app.show_window(kMainWindow);
    state.hidden = false;
  }

  if (state.tick % kPlacementCheckEvery == 0)
    check_placement(args, layout, state);

  bool ghost = args.ghost_mode->get().value_or(false);
  bool dragging = args.dragging->get().value_or(false);
  bool decision = decide_click_through(args, main, ghost, dragging);
  if (state.applied == decision)
    return;
  auto cursor = cursor_in_main(args.display, main);
  Result<void> result =
      app.set_cursor_events(kMainWindow, decision ? CursorEvents::Ignore : CursorEvents::Receive);
  args.log(click_through_log_line(decision, result, cursor, ghost));
  state.applied = decision;
  args.ignore_cursor->set(decision);
}

void run_overlay_watcher(OverlayWatcherArgs args) {
  WatcherState state;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kWatcherPauseMs));
    overlay_watcher_tick(args, state);
  }
}

}  // namespace vesk
