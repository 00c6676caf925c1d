// Where two frames of 32-bit pixels differ, as a short list of rectangles:
// columns of `kChangedAreaTilePx` pixels, each cut into runs of changed rows.
// A pet breathing at one end of a wide window and a guest at the other give
// two small rectangles, not one box across the window.
//
//   for (const PixelRect& r : changed_area(before, after)) paint(r);
//
// Any thread; pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk {

inline constexpr int kChangedAreaTilePx = 32;

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// One frame: `height` rows of `width` pixels, `stride_bytes` apart.
struct PixelFrame {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride_bytes = 0;
};

// The rectangles that cover every pixel that differs between two frames of
// the same size; empty when they are equal. Frames of different sizes give
// one rectangle over the whole of `after`.
std::vector<PixelRect> changed_area(const PixelFrame& before, const PixelFrame& after);

}  // namespace vesk
