// Work areas per monitor from what the window manager and the panels say.
// A panel (a dock window) reserves a band along one edge of the X screen with
// _NET_WM_STRUT_PARTIAL (or the older _NET_WM_STRUT, which spans the whole
// edge); a window manager that knows monitors may publish the work area of
// each monitor itself as a list of rectangles (_GTK_WORKAREAS_D<desktop>).
//
//   auto bands = reserved_bands(partial, legacy, ScreenSize{3200, 1080});
//   ScreenRect work = work_area_from_bands(monitor_rect, all_bands);
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/runtime/display_system.h"

namespace vesk {

enum class ScreenEdge { Left = 1, Right, Top, Bottom };

// The part of the screen one panel keeps for itself along one edge.
struct ReservedBand {
  ScreenEdge edge = ScreenEdge::Bottom;
  ScreenRect rect;
  bool operator==(const ReservedBand&) const = default;
};

struct ScreenSize {
  int32_t width = 0;
  int32_t height = 0;
};

// The bands of one window: from `partial` when it holds the twelve values of
// _NET_WM_STRUT_PARTIAL, else from `legacy` when it holds the four of
// _NET_WM_STRUT; none otherwise. Edges with a width of 0 reserve nothing.
std::vector<ReservedBand> reserved_bands(const std::vector<uint32_t>& partial,
                                         const std::vector<uint32_t>& legacy, ScreenSize screen);

// The monitor minus the bands of the panels that stand on it: a band counts
// for a monitor when it overlaps the monitor and its inner edge lies inside
// the monitor, so a panel on one monitor never moves another monitor's edge.
ScreenRect work_area_from_bands(const ScreenRect& monitor, const std::vector<ReservedBand>& bands);

// The monitor clipped to the listed work areas that overlap it (the window
// manager lists one per monitor); the monitor itself when none does.
ScreenRect work_area_from_list(const ScreenRect& monitor, const std::vector<ScreenRect>& areas);

// Rectangles from a list of x, y, width, height values (a trailing partial
// group is ignored).
std::vector<ScreenRect> rects_from_xywh(const std::vector<uint32_t>& values);

}  // namespace vesk
