#include "lib/overlay/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/base/text_trim.h"
#include "lib/overlay/monitor_list.h"
#include "lib/runtime/app_state.h"
#include "lib/runtime/shell.h"

namespace vesk {
namespace {

constexpr double kBaseDpi = 96.0;
constexpr int32_t kMinWidth = 320;
constexpr double kLogicalHeight = 500.0;
constexpr int32_t kMinHeightLimit = 200;

int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

std::optional<double> stored_ratio(Shell& app) {
  auto state = app.app_state();
  if (!state || !state->dpr)
    return std::nullopt;
  return state->dpr->get();
}

}  // namespace

int32_t round_saturating(double value) {
  if (std::isnan(value))
    return 0;
  double rounded = std::round(value);  // halves away from zero
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

bool is_usable_ratio(std::optional<double> ratio) {
  return ratio && std::isfinite(*ratio) && *ratio >= 0.5 && *ratio <= 4.0;
}

std::optional<MonitorEntry> resolve_target_monitor(DisplaySystem& display,
                                                   std::string_view target) {
  auto monitors = list_monitors(display);
  std::string_view trimmed = trim_unicode_white_space(target);
  bool wants_primary = trimmed.empty() || equals_ascii_case_insensitive(trimmed, "primary");
  if (!wants_primary) {
    for (const auto& m : monitors)
      if (equals_ascii_case_insensitive(m.device_name, trimmed))
        return m;
  }
  if (!monitors.empty()) {
    for (const auto& m : monitors)
      if (m.is_primary)
        return m;
    return monitors.front();
  }
  auto rects = display.primary_monitor_rects();
  if (!rects)
    return std::nullopt;
  return make_monitor_entry("PRIMARY", true, rects->work_rect, rects->monitor_rect);
}

OverlayPlacement place_on_monitor(const MonitorEntry& monitor, double win32_scale,
                                  std::optional<double> chosen_ratio, std::string_view dock_edge,
                                  int32_t offset) {
  OverlayPlacement p;
  p.monitor = monitor;
  p.win32_scale = win32_scale;
  if (chosen_ratio)
    p.eff_scale = std::isnan(win32_scale) ? *chosen_ratio : std::max(*chosen_ratio, win32_scale);
  else
    p.eff_scale = win32_scale;

  const ScreenRect& w = monitor.work_rect;
  int32_t work_width = wrap_sub(w.right, w.left);
  int32_t work_height = wrap_sub(w.bottom, w.top);
  p.width = std::max(work_width, kMinWidth);
  p.height = std::min(round_saturating(kLogicalHeight * p.eff_scale),
                      std::max(work_height, kMinHeightLimit));
  int32_t off = round_saturating(static_cast<double>(std::max(offset, 0)) * p.eff_scale);
  p.x = w.left;
  if (dock_edge == "top")
    p.y = std::min(wrap_add(w.top, off), std::max(wrap_sub(w.bottom, p.height), w.top));
  else
    p.y = std::max(wrap_sub(wrap_sub(w.bottom, p.height), off), w.top);
  return p;
}

double window_scale(Shell& app, DisplaySystem& display, std::string_view label) {
  auto handle = app.native_handle(label);
  if (handle) {
    if (auto dpi = display.window_dpi(*handle))
      return *dpi != 0 ? static_cast<double>(*dpi) / kBaseDpi : 1.0;
  }
  auto factor = app.scale_factor(label);
  return factor ? *factor : 1.0;
}

std::optional<OverlayPlacement> compute_overlay_placement(Shell& app, DisplaySystem& display,
                                                          std::string_view label,
                                                          std::string_view dock_edge,
                                                          int32_t offset, std::string_view target,
                                                          std::optional<double> dpr) {
  auto monitor = resolve_target_monitor(display, target);
  if (!monitor)
    return std::nullopt;
  double win32_scale = window_scale(app, display, label);
  std::optional<double> stored = stored_ratio(app);
  std::optional<double> chosen;
  if (is_usable_ratio(dpr))
    chosen = dpr;
  else if (is_usable_ratio(stored))
    chosen = stored;
  return place_on_monitor(*monitor, win32_scale, chosen, dock_edge, offset);
}

}  // namespace vesk
