// Where the overlay window belongs: the target monitor, the effective scale
// and the window rectangle docked to the top or bottom edge of the monitor's
// work area, in physical pixels.
//
//   auto placement = compute_overlay_placement(app, display, "main", "bottom", 0, "primary", {});
//   if (placement) move_to(placement->x, placement->y, ...);
//
// Thread rules: any thread; the only shared state read is the `dpr` cell of
// the managed AppState, locked only for a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/runtime/display_system.h"

namespace vesk {

class Shell;

struct OverlayPlacement {
  MonitorEntry monitor;
  double win32_scale = 1.0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Physical pixels per CSS pixel of the overlay page: the larger of the
  // page's pixel ratio and the window's scale. The shell draws the page at the
  // scale it reports as the window's scale factor and hands the page the same
  // number as its ratio (on Linux: shell/page_scale.h), so the window's 500
  // CSS px and everything the page measures meet the screen at this scale.
  double eff_scale = 1.0;
};

// Nearest integer, halves away from zero, saturated to the int32 range; NaN
// gives 0.
int32_t round_saturating(double value);
// Finite and within 0.5 to 4.0, both included.
bool is_usable_ratio(std::optional<double> ratio);

// The monitor named by `target` (trimmed, ASCII case ignored; "primary", an
// empty text or no match select the primary monitor). With no monitor
// enumerated an entry "PRIMARY" from the primary monitor's rectangles; none
// only when those cannot be read either.
std::optional<MonitorEntry> resolve_target_monitor(DisplaySystem& display, std::string_view target);

// The pure arithmetic once monitor and scales are known.
OverlayPlacement place_on_monitor(const MonitorEntry& monitor, double win32_scale,
                                  std::optional<double> chosen_ratio, std::string_view dock_edge,
                                  int32_t offset);

// The window's DPI scale: from the display system when it keeps a DPI for the
// window, else the shell's scale factor, else 1.0.
double window_scale(Shell& app, DisplaySystem& display, std::string_view label);

std::optional<OverlayPlacement> compute_overlay_placement(Shell& app, DisplaySystem& display,
                                                          std::string_view label,
                                                          std::string_view dock_edge,
                                                          int32_t offset, std::string_view target,
                                                          std::optional<double> dpr);

}  // namespace vesk
