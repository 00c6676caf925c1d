#include "lib/overlay/hub_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "lib/overlay/monitor_list.h"
#include "lib/overlay/placement.h"
#include "lib/runtime/app_state.h"

namespace vesk {
namespace {

int32_t centred_edge(int32_t low, int32_t high, uint32_t extent_px) {
  const int64_t room = static_cast<int64_t>(high) - low;
  const int64_t extent = static_cast<int64_t>(extent_px);
  if (extent >= room)
    return low;
  return static_cast<int32_t>(low + (room - extent) / 2);
}

int64_t overlap(int32_t a_low, int32_t a_high, int32_t b_low, int32_t b_high) {
  return std::max<int64_t>(0,
                           static_cast<int64_t>(std::min(a_high, b_high)) - std::max(a_low, b_low));
}

SharedCell<HubWindowPlace> place_cell(Shell& app) {
  auto state = app.app_state();
  return state ? state->hub_place : nullptr;
}

std::optional<ScreenRect> outer_rect(Shell& app, std::string_view label) {
  auto position = app.outer_position(label);
  auto size = app.outer_size(label);
  if (!position || !size)
    return std::nullopt;
  return ScreenRect{position->x, position->y,
                    static_cast<int32_t>(position->x + static_cast<int64_t>(size->width)),
                    static_cast<int32_t>(position->y + static_cast<int64_t>(size->height))};
}

// The monitor of the pet: the one that holds the overlay window, else the
// overlay's target monitor, else the primary one.
std::optional<MonitorEntry> pet_monitor(Shell& app, DisplaySystem& display) {
  auto monitors = list_monitors(display);
  if (monitors.empty())
    return std::nullopt;
  if (auto overlay = outer_rect(app, kMainWindow)) {
    if (auto holding = monitor_holding(monitors, *overlay))
      return holding;
  }
  auto state = app.app_state();
  if (state && state->layout) {
    if (auto layout = state->layout->get()) {
      if (auto target = resolve_target_monitor(display, layout->target_monitor))
        return target;
    }
  }
  return monitors.front();
}

// Where the hidden hub opens: where the user left it, else centred on the
// pet's monitor; none when no monitor is known (the window system decides).
std::optional<PhysicalPosition> opening_place(Shell& app, DisplaySystem& display,
                                              const HubWindowPlace& known) {
  if (known.moved_to)
    return known.moved_to;
  auto monitor = pet_monitor(app, display);
  if (!monitor)
    return std::nullopt;
  std::optional<PhysicalSize> size = known.last_outer_size;
  if (!size) {
    auto now = app.outer_size(kHubWindow);
    if (!now)
      return std::nullopt;
    size = *now;
  }
  return centred_in(monitor->work_rect, *size);
}

bool apart(PhysicalPosition a, PhysicalPosition b, int32_t step_px) {
  return std::abs(static_cast<int64_t>(a.x) - b.x) >= step_px ||
         std::abs(static_cast<int64_t>(a.y) - b.y) >= step_px;
}

// Keeps, before the hub hides, its size and, when the user moved it from
// where it was put, where it is now.
void remember_where_left(Shell& app) {
  auto cell = place_cell(app);
  auto position = app.outer_position(kHubWindow);
  auto size = app.outer_size(kHubWindow);
  if (!cell || !position)
    return;
  auto step = app.placement_step_px(kHubWindow);
  const int32_t step_px = step ? std::max<int32_t>(1, *step) : 1;
  cell->with([&](HubWindowPlace& place) {
    if (size)
      place.last_outer_size = *size;
    if (!place.placed_at || apart(*place.placed_at, *position, step_px))
      place.moved_to = *position;
  });
}

}  // namespace

PhysicalPosition centred_in(const ScreenRect& area, PhysicalSize size) {
  return {centred_edge(area.left, area.right, size.width),
          centred_edge(area.top, area.bottom, size.height)};
}

std::optional<MonitorEntry> monitor_holding(const std::vector<MonitorEntry>& monitors,
                                            const ScreenRect& window) {
  const int64_t cx = (static_cast<int64_t>(window.left) + window.right) / 2;
  const int64_t cy = (static_cast<int64_t>(window.top) + window.bottom) / 2;
  for (const auto& m : monitors) {
    const ScreenRect& r = m.monitor_rect;
    if (cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom)
      return m;
  }
  std::optional<MonitorEntry> most;
  int64_t most_area = 0;
  for (const auto& m : monitors) {
    const ScreenRect& r = m.monitor_rect;
    const int64_t area = overlap(window.left, window.right, r.left, r.right) *
                         overlap(window.top, window.bottom, r.top, r.bottom);
    if (area > most_area) {
      most_area = area;
      most = m;
    }
  }
  return most;
}

void open_hub_window(Shell& app, DisplaySystem& display) {
  if (!app.has_window(kHubWindow))
    return;
  auto visible = app.is_window_visible(kHubWindow);
  if (!visible || !*visible) {
    auto cell = place_cell(app);
    HubWindowPlace known = cell ? cell->get().value_or(HubWindowPlace{}) : HubWindowPlace{};
    if (auto place = opening_place(app, display, known);
        place && app.set_position(kHubWindow, *place)) {
      if (cell)
        cell->with([&](HubWindowPlace& p) { p.placed_at = *place; });
    }
  }
  (void)app.show_window(kHubWindow);
  (void)app.focus_window(kHubWindow);
}

CloseAction hide_hub_on_close(Shell& app, std::string_view label, WindowEvent event) {
  if (label != kHubWindow || event != WindowEvent::CloseRequested)
    return CloseAction::Proceed;
  remember_where_left(app);
  (void)app.hide_window(kHubWindow);
  return CloseAction::Prevent;
}

}  // namespace vesk
