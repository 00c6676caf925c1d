// The small records that live in the overlay's shared cells.
//
//   state.layout->set(OverlayLayout{"top", "primary", 20});
//
// Thread rules: plain values; shared only through their cells (cell.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vesk {

// One rectangle of the overlay that catches the mouse, in physical pixels
// relative to the top-left corner of the overlay's client area. Stored as the
// page sends it: fractional, zero and negative values included.
struct HitRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const HitRect&) const = default;
};

// Where the overlay docks. Exactly "top" docks to the top edge of the work
// area, any other text to the bottom edge; `offset_y` is in the page's
// logical pixels, negative values act as 0.
struct OverlayLayout {
  std::string dock_edge = "bottom";
  std::string target_monitor = "primary";
  int32_t offset_y = 0;
  bool operator==(const OverlayLayout&) const = default;
};

// State of the `set_hit_rects` log throttle.
struct HitLogThrottle {
  std::size_t last_count = std::numeric_limits<std::size_t>::max();
  std::optional<std::chrono::steady_clock::time_point> last_time;
};

}  // namespace vesk
