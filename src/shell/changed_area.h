// Builds the frame on the screen from what a view drew into an offscreen
// image, and says where it changed, as a short list of rectangles: columns of
// `kChangedAreaTilePx` pixels, each cut into runs of changed rows. A pet
// breathing at one end of a wide window and a guest at the other give two
// small rectangles, not one box across the window.
//
//   for (const PixelRect& r : take_drawn(drawn, shown)) paint(r);
//
// Any thread; pure apart from the two frames it is given.
#pragma once

#include <cstddef>
#include <cstdint>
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

// One frame: `height` rows of `width` 32-bit pixels, `stride_bytes` apart,
// rewritten in place.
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

// Takes one frame of a view that draws only where it changed into `shown`,
// the whole frame on the screen: each pixel the view drew (alpha above 0)
// replaces the shown one, the backdrop as see-through; the pixels it did not
// draw keep what `shown` holds. `drawn` is left all zero, ready for the next
// frame. Returns the rectangles that cover every pixel of `shown` that
// changed; empty when none did. Both frames have the same size.
std::vector<PixelRect> take_drawn(const MutablePixelFrame& drawn, const MutablePixelFrame& shown);

}  // namespace vesk
