#include "lib/overlay/layout.h"

#include "lib/base/number_text.h"
#include "lib/base/text_trim.h"
#include "lib/runtime/app_state.h"
#include "lib/runtime/overlay_records.h"

namespace vesk {
namespace {

// Appends each piece in turn (cheaper than chains of operator+, and clear of
// a false -Wrestrict alarm in MinGW's GCC 12).
template <class... Pieces>
std::string join(const Pieces&... pieces) {
  std::string out;
  (out.append(pieces), ...);
  return out;
}

std::string rect_text(const ScreenRect& r) {
  return join("(", std::to_string(r.left), ", ", std::to_string(r.top), ", ",
              std::to_string(r.right), ", ", std::to_string(r.bottom), ")");
}

template <class A, class B>
std::string pair_option_text(const std::optional<std::pair<A, B>>& pair) {
  if (!pair)
    return "None";
  return join("Some((", std::to_string(pair->first), ", ", std::to_string(pair->second), "))");
}

}  // namespace

OverlayLayout read_layout_or_default(Shell& app) {
  auto state = app.app_state();
  if (!state || !state->layout)
    return OverlayLayout{};
  return state->layout->get().value_or(OverlayLayout{});
}

void set_overlay_layout(Shell& app, DisplaySystem& display, const DiagLogFn& log,
                        std::string dock_edge, int32_t offset_y, std::optional<double> dpr,
                        std::optional<std::string> target_monitor) {
  if (auto state = app.app_state()) {
    if (is_usable_ratio(dpr) && state->dpr)
      state->dpr->set(*dpr);
    if (state->layout) {
      std::optional<std::string> target;
      if (target_monitor) {
        std::string_view trimmed = trim_unicode_white_space(*target_monitor);
        target = trimmed.empty() ? std::string("primary") : std::string(trimmed);
      }
      state->layout->with([&](OverlayLayout& layout) {
        layout.dock_edge = std::move(dock_edge);
        layout.offset_y = offset_y;
        if (target)
          layout.target_monitor = std::move(*target);
      });
    }
  }
  apply_overlay_layout(app, display, log, dpr);
}

void apply_overlay_layout(Shell& app, DisplaySystem& display, const DiagLogFn& log,
                          std::optional<double> ratio, PlaceRequest request) {
  if (!app.has_window(kMainWindow))
    return;
  OverlayLayout layout = read_layout_or_default(app);
  auto placement = compute_overlay_placement(app, display, kMainWindow, layout.dock_edge,
                                             layout.offset_y, layout.target_monitor, ratio);
  if (!placement) {
    log("apply_overlay_layout: resolve_target_monitor returned None");
    return;
  }
  MoveOutcome moved = MoveOutcome::NotNative;
  if (auto handle = app.native_handle(kMainWindow))
    moved = display.set_window_pos_no_activate(*handle, placement->x, placement->y,
                                               placement->width, placement->height);
  if (moved != MoveOutcome::Moved) {
    // One request: a window moved first and sized later shows at a wrong
    // place in between (on a new monitor, for a second or more).
    (void)app.set_position_and_size(kMainWindow, PhysicalPosition{placement->x, placement->y},
                                    PhysicalSize{static_cast<uint32_t>(placement->width),
                                                 static_cast<uint32_t>(placement->height)},
                                    request);
  }
  std::optional<PhysicalPosition> pos;
  if (auto p = app.outer_position(kMainWindow))
    pos = *p;
  std::optional<PhysicalSize> size;
  if (auto s = app.outer_size(kMainWindow))
    size = *s;
  log(placement_log_line(layout.dock_edge, layout.offset_y, *placement, ratio, pos, size));
}

std::string placement_log_line(std::string_view dock_edge, int32_t offset,
                               const OverlayPlacement& p, std::optional<double> dpr,
                               std::optional<PhysicalPosition> actual_pos,
                               std::optional<PhysicalSize> actual_size) {
  std::optional<std::pair<int32_t, int32_t>> pos;
  if (actual_pos)
    pos.emplace(actual_pos->x, actual_pos->y);
  std::optional<std::pair<uint32_t, uint32_t>> size;
  if (actual_size)
    size.emplace(actual_size->width, actual_size->height);
  std::string dock(dock_edge);
  std::string dpr_text = dpr ? join("Some(", format_float_debug(*dpr), ")") : "None";
  return join("apply_overlay_layout: dock=", dock, " offset=", std::to_string(offset),
              " mon=", p.monitor.device_name, " primary=", p.monitor.is_primary ? "true" : "false",
              " wa=", rect_text(p.monitor.work_rect), " req=(", std::to_string(p.x), ",",
              std::to_string(p.y), " ", std::to_string(p.width), "x", std::to_string(p.height),
              ") win32_scale=", format_scale(p.win32_scale), " dpr=", dpr_text,
              " eff_scale=", format_scale(p.eff_scale), " actual_pos=", pair_option_text(pos),
              " actual_size=", pair_option_text(size));
}

}  // namespace vesk
