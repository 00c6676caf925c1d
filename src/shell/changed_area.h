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

// A frame whose pixels are rewritten in place.
struct MutablePixelFrame {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride_bytes = 0;
};

// The see-through view's own background: black at the least alpha, 0x01000000
// premultiplied. Everything the compositor draws lies over it, so a pixel of
// alpha 0 is one it did not draw in that frame.
inline constexpr uint32_t kBackdropPixel = 0x01000000;

// Makes whole a frame of a view that drew only where it changed: each pixel it
// did not draw (alpha 0) takes the pixel of `before`, the whole frame before
// it; the backdrop becomes see-through. When `before` has another size, the
// pixels not drawn stay see-through.
void fill_undrawn(const MutablePixelFrame& frame, const PixelFrame& before);

}  // namespace vesk
